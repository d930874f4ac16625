// The user dialog: account, profile, password and PIN, discount limit, shop,
// and the user's own permissions over the profile's.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { segurancaObter, utilizadoresGuardar } from "../../chamadas/utilizadores";
import { useConsulta } from "../../estado/consultas";
import { useTabelas } from "../../estado/tabelas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo, CampoSenha } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { HistoricoFicha, esquecerHistorico } from "../../ui/HistoricoFicha";
import { mostrarToast } from "../../ui/toasts";
import { GrelhaPermissoes } from "./GrelhaPermissoes";
import { NIVEIS, TODAS } from "./permissoes";
import { mascaraPin } from "./pin";
import { type Utilizador, formularioDe, formularioNovo, inicioDasProprias, paraGuardar } from "./utilizador";
import { contagem } from "../../util/formatos";

type Perfil = { codigo: string; descricao: string; nivel: number; permissoes: string[] };

export default function DialogoUtilizador(props: { utilizador: Utilizador | null; perfis: Perfil[]; fechar: () => void; guardado: () => void }) {
  const u = props.utilizador;
  const [f, setF] = useState(() => (u ? formularioDe(u) : formularioNovo()));
  const [ocupado, accao] = useAccao();
  const pol = useConsulta<any>(["seguranca.obter"], () => enviar(segurancaObter()));
  const armazens: any[] = useTabelas().dados?.armazens ?? [];
  const perfil = props.perfis.find((p) => p.codigo === f.perfil);
  const admin = f.perfil === "ADMIN";
  const grelha = admin ? TODAS : f.proprias ? f.permissoes : perfil?.permissoes ?? [];
  const muda = (m: Partial<typeof f>) => setF({ ...f, ...m });
  const guardar = () => accao("guardar", async () => {
    await enviar(utilizadoresGuardar(paraGuardar(f)));
    esquecerHistorico("utilizadores");
    mostrarToast("Utilizador guardado.");
    props.guardado();
  });
  const texto = (campo: "nome" | "login" | "limite_desconto") => ({
    value: f[campo], onInput: (e: Event) => muda({ [campo]: (e.target as HTMLInputElement).value }),
  });
  return (
    <Dialogo titulo={u ? `Editar ${u.nome || u.login}` : "Novo utilizador"} fechar={props.fechar} largura={900} guardar={guardar}>
      <HistoricoFicha entidade="utilizadores" id={u?.id}>
        <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
          <div class="grelha-2">
            <Campo rotulo="Nome" id="ut-nome"><input id="ut-nome" autoFocus {...texto("nome")} /></Campo>
            <Campo rotulo="Utilizador (para entrar)" id="ut-login"><input id="ut-login" autocapitalize="off" {...texto("login")} /></Campo>
            <Campo rotulo="Perfil de acesso" id="ut-perfil" dica={perfil ? `${NIVEIS[perfil.nivel] ?? ""} · ${contagem(perfil.permissoes.length, "permissão", "permissões")}` : undefined}>
              <select id="ut-perfil" value={f.perfil} onChange={(e) => muda({ perfil: (e.target as HTMLSelectElement).value })}>
                {props.perfis.map((p) => <option value={p.codigo}>{p.descricao}</option>)}
              </select>
            </Campo>
            <Campo rotulo={u ? "Nova senha (opcional)" : "Senha"} id="ut-senha" dica={`Mínimo ${contagem(pol.dados?.senha_min ?? 6, "carácter", "caracteres")}`}>
              <CampoSenha id="ut-senha" autocomplete="new-password" valor={f.senha} mudar={(senha) => muda({ senha })} />
            </Campo>
            <Campo rotulo={u?.tem_pin ? "Novo PIN (opcional)" : "PIN"} id="ut-pin" dica="4 a 8 dígitos, único; «-» remove">
              <input id="ut-pin" inputMode="numeric" autocomplete="off" value={f.pin}
                onInput={(e) => {
                  const alvo = e.target as HTMLInputElement;
                  const pin = mascaraPin(alvo.value);
                  alvo.value = pin;
                  muda({ pin });
                }} />
            </Campo>
            <Campo rotulo="Limite de desconto (%)" id="ut-limite" dica="0 = sem limite">
              <input id="ut-limite" type="number" min={0} max={100} step="any" {...texto("limite_desconto")} />
            </Campo>
            {armazens.length > 1 && (
              <Campo rotulo="Loja" id="ut-loja" dica="Com uma loja, só entra nos postos dela e só vê os documentos, os relatórios e o painel dela">
                <select id="ut-loja" disabled={admin} value={f.armazem_id ?? ""}
                  onChange={(e) => { const v = (e.target as HTMLSelectElement).value; muda({ armazem_id: v ? Number(v) : null }); }}>
                  <option value="">Todas as lojas</option>
                  {armazens.map((a) => <option value={a.id}>{a.descricao ?? a.nome}</option>)}
                </select>
              </Campo>
            )}
          </div>
          {(!u || f.senha !== "") && (
            <label class="verificar"><input type="checkbox" checked={f.mudar_senha} onChange={(e) => muda({ mudar_senha: (e.target as HTMLInputElement).checked })} />
              <span>Obrigar a mudar a senha ao entrar</span></label>
          )}
          {u && (
            <label class="verificar"><input type="checkbox" checked={f.ativo} onChange={(e) => muda({ ativo: (e.target as HTMLInputElement).checked })} />
              <span>Conta activa</span></label>
          )}
          <label class="verificar">
            <input type="checkbox" checked={f.proprias && !admin} disabled={admin}
              onChange={(e) => {
                const on = (e.target as HTMLInputElement).checked;
                muda({ proprias: on, permissoes: on ? inicioDasProprias(u, perfil?.permissoes) : f.permissoes });
              }} />
            <span>Permissões próprias deste utilizador</span>
          </label>
          <p class="nota">{admin ? "O Administrador tem sempre todas as permissões." : f.proprias ? "Substituem as do perfil." : `Usa as do perfil ${perfil?.descricao ?? f.perfil}.`}</p>
          <GrelhaPermissoes lista={grelha} soLeitura={admin || !f.proprias} mudar={(permissoes) => muda({ permissoes })} />
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
            <Botao type="submit" ocupado={!!ocupado}>Guardar</Botao>
          </div>
        </form>
      </HistoricoFicha>
    </Dialogo>
  );
}
