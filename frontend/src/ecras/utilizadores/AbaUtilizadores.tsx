// Tab "Utilizadores": the accounts with their state and actions, the user
// dialog and the provisional password of a reset.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { perfisListar, utilizadoresDesbloquear, utilizadoresDoisPassosRepor, utilizadoresListar, utilizadoresRedefinirSenha } from "../../chamadas/utilizadores";
import { useConsulta } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Confirmacao, Dialogo } from "../../ui/dialogo";
import { Distintivo, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { contagem, dataHora } from "../../util/formatos";
import DialogoUtilizador from "./DialogoUtilizador";
import { type Utilizador, estadoUtilizador } from "./utilizador";

const iniciais = (nome: string) => nome.split(/\s+/).filter(Boolean).slice(0, 2).map((p) => p[0]).join("").toUpperCase();
const agoraLocal = () => {
  const d = new Date();
  return new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 19);
};

export default function AbaUtilizadores() {
  const u = useConsulta<Utilizador[]>(["utilizadores.listar"], () => enviar(utilizadoresListar()));
  const p = useConsulta<any[]>(["perfis.listar"], () => enviar(perfisListar()));
  const [aberto, setAberto] = useState<Utilizador | "novo" | null>(null);
  const [repor, setRepor] = useState<Utilizador | null>(null);
  const [provisoria, setProvisoria] = useState<{ login: string; senha: string } | null>(null);
  const [ocupado, correr] = useAccao();
  if (u.erro) return <p class="campo-msg erro" role="alert">{u.erro.message}</p>;
  if (!u.dados) return <p class="a-carregar">A carregar…</p>;
  const lista = u.dados;
  const accao = (chave: string, f: () => Promise<void>) =>
    correr(chave, async () => {
      await f();
      await u.refazer();
    });
  const agora = agoraLocal();
  return (
    <>
      <div class="linha-botoes" style={{ justifyContent: "space-between", marginTop: 0, alignItems: "center" }}>
        <span>{contagem(lista.filter((x) => x.ativo).length, "activo")} · {lista.length} no total</span>
        <Botao onClick={() => setAberto("novo")}>Novo utilizador</Botao>
      </div>
      {lista.length === 0 ? <EstadoVazio titulo="Sem utilizadores" /> : (
        <div class="tabela-larga">
        <table class="tabela compacta">
          <thead><tr><th>Nome</th><th>Utilizador</th><th>Perfil</th><th>PIN</th><th>Dois passos</th><th>Último acesso</th><th>Estado</th><th>Acções</th></tr></thead>
          <tbody>
            {lista.map((x) => {
              const bloqueado = !!x.ativo && !!x.bloqueado_ate && x.bloqueado_ate.replace(" ", "T") > agora;
              return (
                <tr key={x.id} class={x.ativo ? "" : "esbatida"} data-utilizador={x.login}>
                  <td>
                    <span class="avatar" style={{ width: "1.6rem", height: "1.6rem", fontSize: ".7rem" }} aria-hidden="true">{x.foto ? <img src={x.foto} alt="" class="avatar" style={{ width: "1.6rem", height: "1.6rem" }} /> : iniciais(x.nome || x.login)}</span>{" "}
                    <button type="button" class="ligacao" onClick={() => setAberto(x)}>{x.nome || x.login}</button>
                    {!!x.importado && <><br /><small class="nota">importado do DORUNA</small></>}
                  </td>
                  <td>{x.login}</td>
                  <td><Distintivo tom={x.perfil === "ADMIN" ? "marca" : "neutro"}>{x.perfil_descricao ?? x.perfil}</Distintivo>
                    {x.permissoes_proprias && <> <Distintivo tom="destaque">personalizado</Distintivo></>}</td>
                  <td>{x.tem_pin ? <Distintivo tom="ok">Definido</Distintivo> : "—"}</td>
                  <td>{x.dois_passos ? <Distintivo tom="ok">Ligada</Distintivo> : "—"}</td>
                  <td>{x.ultimo_acesso ? dataHora(x.ultimo_acesso.replace(" ", "T")) : "nunca entrou"}</td>
                  <td>{estadoUtilizador(x, agora)}</td>
                  <td class="accoes">
                    {bloqueado && <Botao variante="secundario" tamanho="sm" ocupado={ocupado === `d${x.id}`}
                      onClick={() => accao(`d${x.id}`, async () => {
                        await enviar(utilizadoresDesbloquear(x.id));
                        mostrarToast(`${x.nome || x.login} pode voltar a entrar.`);
                      })}>Desbloquear</Botao>}
                    {!!x.dois_passos && <Botao variante="secundario" tamanho="sm" title="Para quem perdeu o telemóvel e os códigos de recuperação"
                      onClick={() => setRepor(x)}>Repor dois passos</Botao>}
                    <Botao variante="secundario" tamanho="sm" title="Gera uma senha provisória que o utilizador tem de mudar ao entrar" ocupado={ocupado === `r${x.id}`}
                      onClick={() => accao(`r${x.id}`, async () => setProvisoria(await enviar(utilizadoresRedefinirSenha(x.id))))}>Redefinir senha</Botao>
                    <Botao variante="fantasma" tamanho="sm" onClick={() => setAberto(x)}>Editar</Botao>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        </div>
      )}
      {aberto && <DialogoUtilizador utilizador={aberto === "novo" ? null : aberto} perfis={p.dados ?? []}
        fechar={() => setAberto(null)} guardado={() => { setAberto(null); u.refazer(); }} />}
      {repor && <Confirmacao titulo="Repor dois passos" confirmar="Repor dois passos" fechar={() => setRepor(null)}
        texto={`Desligar a verificação em dois passos de ${repor.nome || repor.login}? Volta a entrar só com a senha até a ligar de novo.`}
        accao={async () => {
          try {
            await enviar(utilizadoresDoisPassosRepor(repor.id));
            mostrarToast(`Verificação em dois passos de ${repor.nome || repor.login} desligada.`);
            u.refazer();
          } catch (e) {
            toastErro(e);
          }
        }} />}
      {provisoria && (
        <Dialogo titulo="Senha provisória" fechar={() => setProvisoria(null)}>
          <p>Entregue esta senha a {provisoria.login}. Só é mostrada agora; o utilizador tem de a mudar ao entrar.</p>
          <p class="senha-provisoria" data-senha>{provisoria.senha}</p>
          <div class="linha-botoes"><Botao onClick={() => setProvisoria(null)}>Feito</Botao></div>
        </Dialogo>
      )}
    </>
  );
}
