// /sobre: the installation's facts and the updates card ("Sobre"), or the
// short manual, the menu map and the keyboard shortcuts ("Manual e atalhos").
import { enviar } from "../../chamadas/chamada";
import { sistemaInfo } from "../../chamadas/sistema";
import { useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { comoJanela } from "../../transporte/chamar";
import { Segmentado } from "../../ui/campos";
import { CabecalhoPagina, Cartao } from "../../ui/pagina";
import { contagem, tamanho } from "../../util/formatos";
import Atualizacoes from "./Atualizacoes";
import Manual from "./Manual";

export default function Sobre({ consulta }: { consulta: string }) {
  const vista = new URLSearchParams(consulta).get("vista") === "manual" ? "manual" : "sobre";
  return (
    <section class="ecra sobre">
      <CabecalhoPagina titulo={vista === "manual" ? "Manual e Atalhos" : "Sobre o Mercalo"} subtitulo="Gestão comercial e ponto de venda para Angola"
        accoes={<Segmentado rotulo="Vista" valor={vista} mudar={(v) => navegar(`/sobre?vista=${v}`, true)}
          opcoes={[{ valor: "sobre", rotulo: "Sobre" }, { valor: "manual", rotulo: "Manual e atalhos" }]} />} />
      {vista === "manual" ? <Manual /> : <VistaSobre />}
    </section>
  );
}

function Facto({ rotulo, children }: { rotulo: string; children: preact.ComponentChildren }) {
  return <><dt>{rotulo}</dt><dd class="selecionavel">{children}</dd></>;
}

function registos(i: any): string {
  let t = `${contagem(i.artigos, "artigo")} · ${contagem(i.entidades, "entidade")} · ${contagem(i.documentos, "documento")}`;
  if (i.importados > 0) t += ` (${contagem(i.importados, "importado")} do DORUNA)`;
  return t + ` · ${contagem(i.utilizadores, "utilizador", "utilizadores")}`;
}

function VistaSobre() {
  const c = useConsulta<any>(["sistema.info"], () => enviar(sistemaInfo()));
  const i = c.dados;
  return (
    <div class="grelha-2">
      <Cartao>
        <h2>Aplicação</h2>
        {c.erro && <p class="campo-msg erro" role="alert">{c.erro.message}</p>}
        <dl class="factos">
          <Facto rotulo="Versão">{i?.versao ?? "…"}</Facto>
          <Facto rotulo="Sistema">{i?.plataforma ?? "…"}</Facto>
          <Facto rotulo="Motor da base">{i ? `SQLite ${i.sqlite} · ${contagem(i.migracoes, "actualização de estrutura aplicada", "actualizações de estrutura aplicadas")}` : "…"}</Facto>
        </dl>
      </Cartao>
      <Cartao>
        <h2>Dados</h2>
        <dl class="factos">
          <Facto rotulo="Pasta de dados">{i?.pasta_dados ?? "…"}</Facto>
          <Facto rotulo="Exportações">{i?.pasta_exportacao ?? "…"}</Facto>
          <Facto rotulo="Tamanho da base">{i ? tamanho(i.base_bytes) : "…"}</Facto>
          <Facto rotulo="Última cópia">{i ? i.ultima_copia || "nenhuma ainda" : "…"}</Facto>
          <Facto rotulo="Registos">{i ? registos(i) : "…"}</Facto>
        </dl>
      </Cartao>
      {comoJanela() ? <Atualizacoes /> : (
        <Cartao>
          <h2>Actualizações</h2>
          <p class="nota">No browser, o Mercalo é sempre o do servidor da loja: as actualizações instalam-se no computador servidor (Sobre → Actualizações, lá) e este aparelho recebe-as ao recarregar a página.</p>
        </Cartao>
      )}
    </div>
  );
}
