// Automatic promotion rules and discount coupons.
import { useState } from "preact/hooks";
import { type CupaoGravar, cupaoGuardar, promocoesListar, type RegraGravar, regraGuardar, type TipoRegra } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Dialogo } from "../../ui/dialogo";
import { alterado } from "../../ui/formulario";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { SeletorArtigo } from "../../ui/seletores";
import { mostrarToast } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { centimos, dinheiro, numero, valorSimples } from "../../util/formatos";
import { DIAS, diasSemana, type Regra, textoRegra, textoValidade } from "./promocoes";

/** Saves once at a time with the button busy; a refusal keeps the dialog. */
function useGravar(f: () => Promise<void>): [boolean, () => Promise<void>] {
  const [ocupado, correr] = useOcupado();
  return [ocupado, async () => void (await correr(f))];
}

const num = (t: unknown): number | null => {
  const s = String(t ?? "").trim().replace(",", ".");
  const n = Number(s);
  return s === "" || !Number.isFinite(n) ? null : n;
};

function FichaRegra({ regra, fechar, gravada }: { regra: any; fechar: () => void; gravada: () => void }) {
  const familias: any[] = useTabelas().dados?.familias ?? [];
  const [r, setR] = useState<any>({ ...regra });
  const [aplica, setAplica] = useState<RegraGravar["aplica"]>(regra.familia_id ? "familia" : "artigo");
  const [artigo, setArtigo] = useState<{ id: number; descricao: string } | null>(regra.artigo_id ? { id: regra.artigo_id, descricao: regra.artigo } : null);
  const mudado = alterado({ r, aplica, artigo });
  const campo = (k: string) => (e: Event) => setR({ ...r, [k]: (e.target as HTMLInputElement).value });
  const dias = new Set([...String(r.dias_semana ?? "")].map(Number));
  const [ocupado, gravar] = useGravar(async () => {
    await enviar(regraGuardar({
      id: r.id ?? null, descricao: String(r.descricao ?? "").trim(), tipo: r.tipo as TipoRegra, aplica,
      artigo_id: artigo?.id ?? null, familia_id: r.familia_id ? Number(r.familia_id) : null,
      leve: num(r.leve), pague: num(r.pague), quantidade_min: num(r.quantidade_min),
      desconto_pct: r.tipo === "LEVE_PAGUE" ? null : num(r.desconto_pct),
      hora_inicio: r.hora_inicio, hora_fim: r.hora_fim, dias_semana: r.dias_semana,
      data_inicio: r.data_inicio, data_fim: r.data_fim, ativo: !!r.ativo,
    }));
    mostrarToast("Promoção gravada.");
    gravada();
  });
  return (
    <Dialogo titulo={r.id ? "Editar promoção" : "Nova promoção"} fechar={fechar} alterado={mudado} guardar={gravar} largura={600}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <Campo rotulo="Nome (aparece no POS)" id="pr-nome">
          <input id="pr-nome" autoFocus placeholder="Ex.: Leve 3 pague 2" value={r.descricao ?? ""} onInput={campo("descricao")} />
        </Campo>
        <div class="grelha-2">
          <Campo rotulo="Tipo" id="pr-tipo">
            <select id="pr-tipo" value={r.tipo} onChange={campo("tipo")}>
              <option value="LEVE_PAGUE">Leve N pague M</option>
              <option value="QUANTIDADE">Desconto por quantidade</option>
              <option value="HORARIO">Desconto por horário</option>
            </select>
          </Campo>
          <Campo rotulo="Aplica-se a" id="pr-aplica">
            <select id="pr-aplica" value={aplica} onChange={(e) => setAplica((e.target as HTMLSelectElement).value as RegraGravar["aplica"])}>
              <option value="artigo">Um artigo</option>
              <option value="familia">Uma família</option>
              <option value="todos">Todos os artigos</option>
            </select>
          </Campo>
        </div>
        {aplica === "artigo" && (artigo ? (
          <p class="linha-entre"><span>{artigo.descricao}</span><Botao tamanho="sm" variante="secundario" onClick={() => setArtigo(null)}>Trocar</Botao></p>
        ) : <SeletorArtigo escolher={(a) => setArtigo({ id: a.id, descricao: a.descricao })} />)}
        {aplica === "familia" && (
          <Campo rotulo="Família" id="pr-familia">
            <select id="pr-familia" value={r.familia_id ?? ""} onChange={campo("familia_id")}>
              <option value="">Escolha…</option>
              {familias.map((f) => <option value={f.id}>{f.descricao}</option>)}
            </select>
          </Campo>
        )}
        {r.tipo === "LEVE_PAGUE" && (
          <div class="grelha-2">
            <Campo rotulo="Leve (unidades)" id="pr-leve"><input id="pr-leve" type="number" min={1} value={r.leve ?? ""} onInput={campo("leve")} /></Campo>
            <Campo rotulo="Pague (unidades)" id="pr-pague"><input id="pr-pague" type="number" min={0} value={r.pague ?? ""} onInput={campo("pague")} /></Campo>
          </div>
        )}
        {r.tipo === "QUANTIDADE" && (
          <Campo rotulo="A partir de (unidades)" id="pr-qmin"><input id="pr-qmin" type="number" min={0} value={r.quantidade_min ?? ""} onInput={campo("quantidade_min")} /></Campo>
        )}
        {r.tipo === "HORARIO" && (
          <>
            <div class="grelha-2">
              <Campo rotulo="Das (HH:MM)" id="pr-das"><input id="pr-das" placeholder="17:00" value={r.hora_inicio ?? ""} onInput={campo("hora_inicio")} /></Campo>
              <Campo rotulo="Às (HH:MM)" id="pr-as"><input id="pr-as" placeholder="19:00" value={r.hora_fim ?? ""} onInput={campo("hora_fim")} /></Campo>
            </div>
            <div class="filtros" role="group" aria-label="Dias da semana">
              {DIAS.map((d, i) => (
                <label class="marcar"><input type="checkbox" checked={dias.has(i + 1)} onChange={(e) => {
                  const s = new Set(dias);
                  if ((e.target as HTMLInputElement).checked) s.add(i + 1);
                  else s.delete(i + 1);
                  setR({ ...r, dias_semana: diasSemana(s) });
                }} /> {d}</label>
              ))}
              <span class="nota">(nenhum = todos os dias)</span>
            </div>
          </>
        )}
        {r.tipo !== "LEVE_PAGUE" && (
          <Campo rotulo="Desconto (%)" id="pr-desc"><input id="pr-desc" type="number" min={0} max={100} step="any" value={r.desconto_pct ?? ""} onInput={campo("desconto_pct")} /></Campo>
        )}
        <div class="grelha-2">
          <Campo rotulo="Desde" dica="Vazio = já" id="pr-desde"><CampoData id="pr-desde" value={r.data_inicio ?? ""} onChange={(e) => setR({ ...r, data_inicio: e.target.value })} /></Campo>
          <Campo rotulo="Até" dica="Vazio = sem fim" id="pr-ate"><CampoData id="pr-ate" value={r.data_fim ?? ""} onChange={(e) => setR({ ...r, data_fim: e.target.value })} /></Campo>
        </div>
        <label class="marcar"><input type="checkbox" checked={!!r.ativo} onChange={(e) => setR({ ...r, ativo: (e.target as HTMLInputElement).checked })} /> Activa</label>
        <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Gravar</Botao></div>
      </form>
    </Dialogo>
  );
}

function FichaCupao({ cupao, fechar, gravado }: { cupao: any; fechar: () => void; gravado: () => void }) {
  const [k, setK] = useState<any>({
    ...cupao,
    valorTxt: cupao.tipo === "VALOR" ? valorSimples(cupao.valor ?? 0) : String(cupao.valor ?? ""),
    minimoTxt: valorSimples(cupao.valor_minimo ?? 0),
    maxTxt: cupao.utilizacoes_max == null ? "" : String(cupao.utilizacoes_max),
  });
  const mudado = alterado(k);
  const campo = (c: string) => (e: Event) => setK({ ...k, [c]: (e.target as HTMLInputElement).value });
  const [ocupado, gravar] = useGravar(async () => {
    const c: CupaoGravar = {
      id: k.id ?? null, codigo: String(k.codigo ?? ""), descricao: k.descricao, tipo: k.tipo,
      valor: k.tipo === "VALOR" ? centimos(k.valorTxt) : (num(k.valorTxt) ?? 0), valor_minimo: centimos(k.minimoTxt),
      utilizacoes_max: num(k.maxTxt), data_inicio: k.data_inicio, data_fim: k.data_fim, ativo: !!k.ativo,
    };
    await enviar(cupaoGuardar(c));
    mostrarToast("Cupão gravado.");
    gravado();
  });
  return (
    <Dialogo titulo={k.id ? "Editar cupão" : "Novo cupão"} fechar={fechar} alterado={mudado} guardar={gravar}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <div class="grelha-2">
          <Campo rotulo="Código" id="cu-codigo">
            <input id="cu-codigo" autoFocus placeholder="NATAL10" value={k.codigo ?? ""} onInput={(e) => setK({ ...k, codigo: (e.target as HTMLInputElement).value.toUpperCase() })} />
          </Campo>
          <Campo rotulo="Descrição" id="cu-desc"><input id="cu-desc" value={k.descricao ?? ""} onInput={campo("descricao")} /></Campo>
          <Campo rotulo="Desconto" id="cu-tipo">
            <select id="cu-tipo" value={k.tipo} onChange={campo("tipo")}>
              <option value="PCT">Percentagem</option>
              <option value="VALOR">Valor em Kz</option>
            </select>
          </Campo>
          {k.tipo === "PCT" ? (
            <Campo rotulo="Desconto (%)" id="cu-valor"><input id="cu-valor" type="number" min={0} max={100} step="any" value={k.valorTxt} onInput={campo("valorTxt")} /></Campo>
          ) : (
            <Campo rotulo="Desconto (Kz, com IVA)" id="cu-valor"><input id="cu-valor" inputMode="decimal" value={k.valorTxt} onInput={campo("valorTxt")} /></Campo>
          )}
          <Campo rotulo="Compra mínima (Kz)" id="cu-min"><input id="cu-min" inputMode="decimal" value={k.minimoTxt} onInput={campo("minimoTxt")} /></Campo>
          <Campo rotulo="Utilizações (vazio = sem limite)" id="cu-max"><input id="cu-max" type="number" min={1} value={k.maxTxt} onInput={campo("maxTxt")} /></Campo>
          <Campo rotulo="Desde" id="cu-desde"><CampoData id="cu-desde" value={k.data_inicio ?? ""} onChange={(e) => setK({ ...k, data_inicio: e.target.value })} /></Campo>
          <Campo rotulo="Até" id="cu-ate"><CampoData id="cu-ate" value={k.data_fim ?? ""} onChange={(e) => setK({ ...k, data_fim: e.target.value })} /></Campo>
        </div>
        <label class="marcar"><input type="checkbox" checked={!!k.ativo} onChange={(e) => setK({ ...k, ativo: (e.target as HTMLInputElement).checked })} /> Activo</label>
        <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Gravar</Botao></div>
      </form>
    </Dialogo>
  );
}

export default function Promocoes() {
  const lista = useConsulta<{ regras: Regra[]; cupoes: any[] }>(["promocoes"], () => enviar(promocoesListar()));
  const pode = tem("artigos.editar");
  const [regra, setRegra] = useState<any>(null);
  const [cupao, setCupao] = useState<any>(null);
  const regras: any[] = lista.dados?.regras ?? [];
  const cupoes: any[] = lista.dados?.cupoes ?? [];
  const gravado = () => {
    setRegra(null);
    setCupao(null);
    lista.refazer();
  };
  return (
    <div>
      <CabecalhoPagina titulo="Promoções e Cupões" subtitulo="Regras aplicadas automaticamente no POS e nas facturas, e cupões de desconto" />
      <Cartao>
        <div class="linha-entre">
          <h2>Regras de promoção</h2>
          {pode && <Botao onClick={() => setRegra({ tipo: "LEVE_PAGUE", ativo: true, leve: 3, pague: 2 })}>Nova regra</Botao>}
        </div>
        <p class="nota">Somam-se à promoção da ficha do artigo: em cada linha vale o maior desconto. Até esse desconto, o operador não precisa de autorização.</p>
        {!lista.dados ? <p class="a-carregar">A carregar…</p> : !regras.length ? <p class="nota">Ainda não há regras.</p> : (
          <table class="tabela">
            <thead><tr><th>Promoção</th><th>Regra</th><th>Validade</th><th /></tr></thead>
            <tbody>
              {regras.map((r) => (
                <tr key={r.id}>
                  <td>{r.descricao} {!r.ativo && <Distintivo tom="perigo">inactiva</Distintivo>}</td>
                  <td>{textoRegra(r)}</td>
                  <td>{textoValidade(r.data_inicio, r.data_fim)}</td>
                  <td>{pode && <Botao tamanho="sm" variante="secundario" onClick={() => setRegra(r)}>Editar</Botao>}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Cartao>
      <Cartao>
        <div class="linha-entre">
          <h2>Cupões de desconto</h2>
          {pode && <Botao onClick={() => setCupao({ tipo: "PCT", ativo: true, valor: 10, valor_minimo: 0 })}>Novo cupão</Botao>}
        </div>
        <p class="nota">No POS, botão «Cupão»: o desconto aplica-se à venda toda, sem pedir autorização.</p>
        {!lista.dados ? null : !cupoes.length ? <p class="nota">Ainda não há cupões.</p> : (
          <table class="tabela">
            <thead><tr><th>Código</th><th>Desconto</th><th>Compra mínima</th><th>Validade</th><th>Utilizações</th><th /></tr></thead>
            <tbody>
              {cupoes.map((k) => (
                <tr key={k.id}>
                  <td><strong>{k.codigo}</strong>{k.descricao && <small class="nota bloco">{k.descricao}</small>}</td>
                  <td>{k.tipo === "PCT" ? `${numero(k.valor, 2)}%` : dinheiro(k.valor)}</td>
                  <td>{k.valor_minimo ? dinheiro(k.valor_minimo) : "\u2014"}</td>
                  <td>{textoValidade(k.data_inicio, k.data_fim)}</td>
                  <td>{k.utilizacoes_max == null ? k.utilizacoes ?? 0 : `${k.utilizacoes ?? 0} / ${k.utilizacoes_max}`}</td>
                  <td>{pode && <Botao tamanho="sm" variante="secundario" onClick={() => setCupao(k)}>Editar</Botao>}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Cartao>
      {regra && <FichaRegra regra={regra} fechar={() => setRegra(null)} gravada={gravado} />}
      {cupao && <FichaCupao cupao={cupao} fechar={() => setCupao(null)} gravado={gravado} />}
    </div>
  );
}
