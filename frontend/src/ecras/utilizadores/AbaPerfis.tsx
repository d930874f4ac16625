// Tab "Perfis e permissões": a card per access profile and its dialog.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { perfisEliminar, perfisGuardar, perfisListar } from "../../chamadas/utilizadores";
import { invalidar, useConsulta } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { GrelhaPermissoes } from "./GrelhaPermissoes";
import { NIVEIS, TODAS } from "./permissoes";
import { contagem } from "../../util/formatos";

type Perfil = { codigo: string; descricao: string; nivel: number; permissoes: string[]; sistema: boolean; personalizado: boolean; utilizadores: number };

export default function AbaPerfis() {
  const p = useConsulta<Perfil[]>(["perfis.listar"], () => enviar(perfisListar()));
  const [aberto, setAberto] = useState<Perfil | "novo" | null>(null);
  if (p.erro) return <p class="campo-msg erro" role="alert">{p.erro.message}</p>;
  if (!p.dados) return <p class="a-carregar">A carregar…</p>;
  return (
    <>
      <div class="linha-botoes" style={{ justifyContent: "space-between", marginTop: 0, alignItems: "center" }}>
        <p class="nota" style={{ margin: 0 }}>Cada utilizador tem um perfil. As permissões do perfil aplicam-se a todos os seus utilizadores, salvo aos que tenham permissões próprias.</p>
        <Botao onClick={() => setAberto("novo")}>Novo perfil</Botao>
      </div>
      <div class="grelha-3">
        {p.dados.map((x) => (
          <Cartao>
            <h2>{x.descricao}</h2>
            <p class="nota">{x.codigo} <Distintivo tom={x.nivel === 3 ? "marca" : "neutro"}>{NIVEIS[x.nivel] ?? x.nivel}</Distintivo></p>
            <p>{x.permissoes.length} de {TODAS.length} permissões · {contagem(x.utilizadores, "utilizador", "utilizadores")}</p>
            <p>{x.sistema && <Distintivo>de origem</Distintivo>} {x.sistema && x.personalizado && <Distintivo tom="destaque">alterado</Distintivo>}</p>
            <Botao variante="secundario" tamanho="sm" onClick={() => setAberto(x)}>{x.codigo === "ADMIN" ? "Ver permissões" : "Editar permissões"}</Botao>
          </Cartao>
        ))}
      </div>
      {aberto && <DialogoPerfil perfil={aberto === "novo" ? null : aberto} fechar={() => setAberto(null)}
        feito={() => { setAberto(null); p.refazer(); invalidar(["utilizadores.listar"]); }} />}
    </>
  );
}

function DialogoPerfil({ perfil, fechar, feito }: { perfil: Perfil | null; fechar: () => void; feito: () => void }) {
  const [descricao, setDescricao] = useState(perfil?.descricao ?? "");
  const [nivel, setNivel] = useState(perfil?.nivel ?? 1);
  const [lista, setLista] = useState<string[]>(perfil?.permissoes ?? []);
  const [ocupado, accao] = useAccao();
  const admin = perfil?.codigo === "ADMIN";
  const sistema = !!perfil?.sistema;
  const correr = (qual: string, f: () => Promise<unknown>, texto: string) =>
    accao(qual, async () => {
      await f();
      mostrarToast(texto);
      feito();
    });
  const guardar = () => correr("guardar", () => enviar(perfisGuardar({ codigo: perfil?.codigo ?? null, descricao: descricao.trim(), nivel: nivel || 1, permissoes: lista })), "Perfil guardado.");
  return (
    <Dialogo titulo={perfil ? `Perfil ${perfil.descricao}` : "Novo perfil"} fechar={fechar} largura={900} guardar={admin ? undefined : guardar}>
      <form onSubmit={(e) => { e.preventDefault(); if (!admin) guardar(); }}>
        <div class="grelha-2">
          <Campo rotulo="Nome do perfil" id="pf-nome">
            <input id="pf-nome" autoFocus value={descricao} readOnly={sistema} placeholder="Ex.: Armazém, Contabilista, Supervisor de caixa"
              onInput={(e) => setDescricao((e.target as HTMLInputElement).value)} />
          </Campo>
          <Campo rotulo="Ecrã inicial" id="pf-nivel" dica="O painel mostra vendas e indicadores da empresa">
            <select id="pf-nivel" value={nivel} disabled={sistema} onChange={(e) => setNivel(Number((e.target as HTMLSelectElement).value))}>
              <option value={1}>Ponto de venda (POS)</option>
              <option value={2}>Painel de gestão</option>
              {nivel === 3 && <option value={3}>Painel (administrador)</option>}
            </select>
          </Campo>
        </div>
        {admin && <p class="nota">O Administrador tem sempre todas as permissões, incluindo as dos módulos que vierem a ser acrescentados.</p>}
        <GrelhaPermissoes lista={admin ? TODAS : lista} mudar={setLista} soLeitura={admin} />
        <div class="linha-botoes">
          {admin ? <Botao variante="secundario" onClick={fechar}>Fechar</Botao> : (
            <>
              {perfil && !sistema && <Botao variante="perigo" ocupado={ocupado === "eliminar"}
                onClick={() => correr("eliminar", () => enviar(perfisEliminar(perfil.codigo)), "Perfil eliminado.")}>Eliminar</Botao>}
              {perfil && sistema && perfil.personalizado && <Botao variante="secundario" ocupado={ocupado === "repor"}
                onClick={() => correr("repor", () => enviar(perfisGuardar({ codigo: perfil.codigo, descricao: perfil.descricao, nivel: perfil.nivel, permissoes: null })),
                  "Permissões de origem repostas.")}>Repor as permissões de origem</Botao>}
              <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
              <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>
            </>
          )}
        </div>
      </form>
    </Dialogo>
  );
}
