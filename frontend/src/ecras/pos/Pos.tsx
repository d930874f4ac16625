// The point of sale: codes read or typed, the article grid, the sale's lines
// with their guarded changes, several open sales, suspending, paying, and the
// customer display.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { invalidar, useConsulta } from "../../estado/consultas";
import { pode, sessao, tem } from "../../estado/sessao";
import { useEmpresa, useMoedas, useTabelas } from "../../estado/tabelas";
import { chamar } from "../../transporte/chamar";
import { useAtrasado } from "../../util/atraso";
import { Botao } from "../../ui/botao";
import { Dialogo } from "../../ui/dialogo";
import { Distintivo, Logo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, contagem, data as dataCurta, dinheiro, numero, quantidade as qtdTexto, valorSimples } from "../../util/formatos";
import { bloquearAgora } from "../../estado/sessao";
import { terminarSessao } from "../MudarSenha";
import {
  type Abertas, type Artigo, descontoComIva, type EstadoPagamento, fecharVenda, gravarPagamento, gravarVendas, juntarArtigo, lerLeitura,
  type Linha, mudarPara, novaVenda, outrasComLinhas, passaSemSupervisor, precoNivel, pvpLinha, pvpNivel, reconstruir, totais,
  type Venda, vendaVazia, type VendaGuardada,
} from "../../pos/venda";
import { recuperarVendas } from "../../pos/recuperar";
import { enviar } from "../../chamadas/chamada";
import { abrir_visor, enviar_visor, type EstadoVisor, linhas_visor, VISOR_LIVRE } from "../../pos/visor";
import { Pergunta, Supervisor, Teclado } from "./dialogos";
import { type Emitido, Pagamento } from "./Pagamento";
import { CodigoDesconhecido, EscolherLote, Proformas, TecladoEcra, teclaNoCodigo } from "./extras";
import { EditarCliente, NovoCliente } from "./clientes";
import { IconeApagar, IconeCamara, IconeEditar, IconeTeclado } from "./icones";
import { dialogoDeCima, focarDialogoAberto } from "../../ui/foco";
import { segurarPronta } from "../../shell/pronta";
import { LerComCamara, temCamara } from "../../ui/seletores";
import { tactil } from "../../estado/tema";
import { linhaExtra, ramoDe, resumoDoArtigo } from "../../util/ramos";
import { obterMiniaturas } from "../../util/fotos";

const Visualizador = lazy(() => import("../documentos/Visualizador"));

type Dialogo =
  | { tipo: "teclado"; props: Parameters<typeof Teclado>[0] }
  | { tipo: "pergunta"; props: Parameters<typeof Pergunta>[0] }
  | { tipo: "supervisor"; props: Parameters<typeof Supervisor>[0] }
  | { tipo: "cliente" } | { tipo: "novoCliente" } | { tipo: "pagar" } | { tipo: "suspensos" } | { tipo: "abertura" }
  | { tipo: "desconhecido"; codigo: string } | { tipo: "editarCliente" } | { tipo: "proformas" } | { tipo: "lote"; linha: Linha }
  | { tipo: "confirmarCliente" } | { tipo: "camara" };

const validadeTexto = (v: string) => (/^\d{4}-\d{2}-\d{2}/.test(v) ? dataCurta(v) : v);
let audio: AudioContext | null = null;
// The tone is played after the screen has been updated, so that a reading never waits for the audio device.
const beep = (alto: boolean) => setTimeout(() => {
  try {
    audio ??= new AudioContext();
    const o = audio.createOscillator();
    o.frequency.value = alto ? 1200 : 300;
    o.connect(audio.destination);
    o.start();
    o.stop(audio.currentTime + 0.08);
  } catch {
    /* no audio */
  }
}, 0);

export default function Pos() {
  const s = sessao.value!;
  const tabelas = useTabelas();
  const empresa = useEmpresa();
  const moedas = useMoedas();
  const caixa = useConsulta<any>(["caixa"], () => chamar("caixa.estado"));
  const t = tabelas.dados;
  const posto = t?.posto_id ?? 1;
  const opcoes = t?.posto?.opcoes ?? {};
  const escpos = !!opcoes?.escpos?.ativo;
  const modoVisor = opcoes?.visor?.modo ?? "nenhum";
  const precosComIva = !!t?.precos_com_iva;
  const login = s.login ?? "";

  const [venda, setVendaEstado] = useState<Venda>(vendaVazia);
  const [abertas, setAbertas] = useState<Abertas>({ abertas: [null], atual: 0 });
  const [codigo, setCodigo] = useState("");
  const [pesquisa, setPesquisa] = useState("");
  const [familia, setFamilia] = useState<number | null>(null);
  const [dialogo, setDialogo] = useState<Dialogo | null>(null);
  // The payment being keyed when the page ended, opened again as it was.
  const [pagamentoRetomado, setPagamentoRetomado] = useState<EstadoPagamento | null>(null);
  const [visto, setVisto] = useState<{ id: number } | null>(null);
  const [ultimaVenda, setUltimaVenda] = useState<{ documento: string; total: number; pago: number; troco: number } | null>(null);
  const [relogio, setRelogio] = useState(() => new Date());
  // Narrow screens show one pane at a time.
  const [painel, setPainel] = useState<"artigos" | "venda">("artigos");
  const [estreito, setEstreito] = useState(() => window.matchMedia?.("(max-width: 760px)").matches ?? false);
  useEffect(() => {
    const m = window.matchMedia?.("(max-width: 760px)");
    const mudar = () => setEstreito(m.matches);
    m?.addEventListener("change", mudar);
    return () => m?.removeEventListener("change", mudar);
  }, []);
  const campo = useRef<HTMLInputElement>(null);
  const restaurado = useRef(false);
  // The page is ready for keys (shell/pronta) once what the till kept is back: held from the first render.
  const [soltarPronta] = useState(segurarPronta);
  const [retomada, setRetomada] = useState(false);
  // On touch terminals the system keyboard stays closed until the code field is tapped.
  const [tecladoSistema, setTecladoSistema] = useState(false);
  const [tecladoEcra, setTecladoEcra] = useState(false);

  const nivel = Number(venda.cliente?.nivel_preco) || 1;
  const tot = useMemo(() => totais(venda, precosComIva), [venda, precosComIva]);
  const selecionada = venda.linhas.find((l) => l.key === venda.selecionada) ?? venda.linhas[venda.linhas.length - 1] ?? null;
  const caixaAberto = !!caixa.dados;

  // Changes go through the latest sale, so that quick readings and late answers never undo each other.
  const setVenda = (v: Venda | ((v: Venda) => Venda)) => {
    setVendaEstado(v);
    setUltimaVenda(null);
  };
  // The code field takes the focus back after an action, unless a dialog has opened meanwhile.
  const focar = () => void setTimeout(() => !document.querySelector(".camada") && campo.current?.focus(), 30);

  // A dialog opens with its first field focused; once every dialog is closed the code field has the focus again.
  useEffect(() => {
    if (!dialogo && !visto) return focar();
    const h = setTimeout(focarDialogoAberto, 40);
    return () => clearTimeout(h);
  }, [dialogo, visto]);
  // A press anywhere but in a field (a line, a chip, a toast) gives the focus back to the code field.
  useEffect(() => {
    const largar = (e: MouseEvent) => {
      const alvo = e.target as HTMLElement | null;
      if (alvo?.closest?.("input, textarea, select, .camada")) return;
      focar();
    };
    document.addEventListener("click", largar);
    return () => document.removeEventListener("click", largar);
  }, []);

  // Grid: the code field's text, 200 ms after typing, 120 articles at most.
  useEffect(() => {
    const h = setTimeout(() => setPesquisa(codigo.includes("*") ? "" : codigo.trim()), 200);
    return () => clearTimeout(h);
  }, [codigo]);
  const grelha = useConsulta<Artigo[]>(["pos-grelha", pesquisa, familia], () =>
    chamar("artigos.listar", { q: pesquisa, familia_id: familia, limite: 120 }),
  );

  // Thumbnails of the grid's articles with a photo, fetched once per page life.
  const [miniaturas, setMiniaturas] = useState<Record<number, string>>({});
  useEffect(() => {
    const lista = grelha.dados ?? [];
    if (!lista.some((a) => a.foto)) return;
    let vivo = true;
    obterMiniaturas(lista).then((m) => vivo && setMiniaturas((antes) => ({ ...antes, ...m })), () => {});
    return () => {
      vivo = false;
    };
  }, [grelha.dados]);

  useEffect(() => {
    const h = setInterval(() => setRelogio(new Date()), 15_000);
    return () => clearInterval(h);
  }, []);

  // Opening the cash: the dialog cannot be dismissed while no session is open.
  // It waits while the code field holds a code and while another dialog is
  // open: a reading begun before the cash's state came (the screen just
  // opened) ends in the code field, its Enter reads the code instead of opening
  // the cash with the fundo the dialog shows, and what the reading opened (an
  // unknown code's dialog) is answered first.
  const livre = codigo === "" && !dialogo;
  useEffect(() => {
    if (!caixa.aCarregar && caixa.dados === null && !caixa.erro && livre) setDialogo({ tipo: "abertura" });
  }, [caixa.aCarregar, caixa.dados, livre]);

  // Restore once per workstation and login.
  useEffect(() => {
    if (!t || restaurado.current) return;
    restaurado.current = true;
    (async () => {
      try {
        const r = await recuperarVendas(localStorage, posto, login, enviar);
        if (!r) return;
        setAbertas(r.abertas);
        if (r.viva) {
          setVendaEstado(r.viva);
          mostrarToast(`Recuperada a venda que estava em curso (${r.viva.linhas.length} linha(s)).`, "info");
        }
        if (r.pagamento) {
          // What was typed before the till came back is no code to read under the payment.
          setCodigo("");
          setPagamentoRetomado(r.pagamento);
          setDialogo({ tipo: "pagar" });
          mostrarToast("O pagamento desta venda continua onde estava.", "info");
        }
        for (const d of r.emitidas) mostrarToast(`A venda guardada já tinha sido emitida: ${d.numero_doc}.`, "info");
        if (r.emitida) setVisto({ id: r.emitida.id });
        if (r.esperam) mostrarToast(r.esperam === 1 ? "Há outra venda aberta à espera (‹ ›)." : `Há ${r.esperam} vendas abertas à espera (‹ ›).`, "info");
      } catch (e) {
        toastErro(e);
      } finally {
        setRetomada(true);
      }
    })();
  }, [t]);

  // Ready for keys once the sale and its payment are back (or the tables could not be read), the
  // cash's state is known and the focus is where the next key goes: the top dialog (the payment,
  // the cash's opening, the viewer of a sale found issued) or else the code field. A focus that
  // does not come within 2 s is not waited for.
  useEffect(() => soltarPronta, []);
  const pronta = useRef(false);
  useEffect(() => {
    if (pronta.current || !(retomada || tabelas.erro) || caixa.aCarregar) return;
    const desde = Date.now();
    const ver = () => {
      const d = dialogoDeCima();
      const noLugar = d ? d.contains(document.activeElement) : !dialogo && !visto && document.activeElement === campo.current;
      pronta.current = noLugar || Date.now() - desde > 2000;
      if (pronta.current) soltarPronta();
      return pronta.current;
    };
    if (ver()) return;
    const h = setInterval(() => ver() && clearInterval(h), 50);
    return () => clearInterval(h);
  }, [retomada, !!tabelas.erro, caixa.aCarregar, dialogo, visto]);

  // Kept in the browser on every change, before it is shown: a page whose process ends right after a
  // reading has kept the line it showed (after the paint, a loaded machine left it unkept for a while).
  useLayoutEffect(() => {
    if (restaurado.current) gravarVendas(localStorage, posto, login, abertas, venda);
  }, [venda, abertas]);

  // Automatic promotions, 250 ms after the lines or the customer change.
  const chavePromo = JSON.stringify([venda.linhas.map((l) => [l.artigo.id, l.quantidade, l.manual]), venda.cliente?.id]);
  useEffect(() => {
    if (!venda.linhas.length) return;
    const h = setTimeout(async () => {
      try {
        const r = await chamar<any[]>("promocoes.calcular", { linhas: venda.linhas.map((l) => ({ artigo_id: l.artigo.id, quantidade: l.quantidade })) });
        setVendaEstado((v) => {
          if (!Array.isArray(r) || r.length !== v.linhas.length) return v;
          const linhas = v.linhas.map((l, i) => {
            if (l.manual) return l;
            const base = Math.max(Number(v.cliente?.desconto) || 0, Number(l.artigo.promo_atual) || 0);
            const d = Number(r[i]?.desconto) || 0;
            return { ...l, desconto: Math.max(base, d), regra: d > base ? r[i]?.regra ?? null : null };
          });
          return { ...v, linhas };
        });
      } catch {
        /* promotions stay as they were */
      }
    }, 250);
    return () => clearTimeout(h);
  }, [chavePromo]);

  // Customer display.
  const estadoVisor: EstadoVisor = useMemo(() => {
    const e = empresa.dados ?? {};
    const base = {
      ...VISOR_LIVRE,
      empresa: { nome: e.designacao_comercial || e.nome || "", logo: e.logo ?? null },
      mensagem1: opcoes?.visor?.mensagem1 ?? "",
      mensagem2: opcoes?.visor?.mensagem2 ?? "",
    };
    if (!venda.linhas.length)
      return ultimaVenda ? { ...base, fase: "fim", total: ultimaVenda.total, pago: ultimaVenda.pago, troco: ultimaVenda.troco, documento: ultimaVenda.documento } : base;
    const linhas = venda.linhas.map((l, i) => ({ descricao: l.descricao || l.artigo.descricao, quantidade: l.quantidade, total: tot.linhas[i].total }));
    const ativa = Math.max(0, venda.linhas.findIndex((l) => l.key === selecionada?.key));
    return { ...base, fase: dialogo?.tipo === "pagar" ? "pagar" : "venda", linhas, ultima: linhas[ativa] ?? null, ativa, total: tot.total, itens: tot.itens, desconto: descontoComIva(tot, venda) };
  }, [venda, tot, dialogo?.tipo, ultimaVenda, empresa.dados, opcoes]);
  useEffect(() => {
    if (modoVisor !== "ecra") return;
    abrir_visor().catch((e) => mostrarToast(`Ecrã do cliente: ${e?.message ?? e}`, "erro"));
    return () => enviar_visor({ ...VISOR_LIVRE, empresa: estadoVisor.empresa, mensagem1: estadoVisor.mensagem1, mensagem2: estadoVisor.mensagem2 });
  }, [modoVisor]);
  const ultimoSerie = useRef("");
  const falhouSerie = useRef(false);
  useEffect(() => {
    if (modoVisor === "ecra") enviar_visor(estadoVisor);
    if (modoVisor !== "serie") return;
    const [l1, l2] = linhas_visor(estadoVisor, Number(opcoes?.visor?.colunas) || 20);
    if (`${l1}\n${l2}` === ultimoSerie.current) return;
    const h = setTimeout(() => {
      ultimoSerie.current = `${l1}\n${l2}`;
      chamar("impressao.visor", { linha1: l1, linha2: l2 }).catch((e) => {
        if (!falhouSerie.current) toastErro(e);
        falhouSerie.current = true;
      });
    }, 120);
    return () => clearTimeout(h);
  }, [estadoVisor]);
  useEffect(() => {
    if (!ultimaVenda) return;
    const h = setTimeout(() => setUltimaVenda(null), 10_000);
    return () => clearTimeout(h);
  }, [ultimaVenda]);

  // ---- Actions

  const guardado = (permissao: string, descricao: string, fazer: (pin?: string) => void, desconto?: number) => {
    if (passaSemSupervisor(tem(permissao), s.limite_desconto, desconto)) return fazer();
    setDialogo({
      tipo: "supervisor",
      props: {
        descricao, permissao, desconto: desconto ?? 0, fechar: () => setDialogo(null),
        autorizado: (pin) => { setDialogo(null); fazer(permissao === "pos.desconto" || permissao === "pos.alterar_preco" ? pin : undefined); },
      },
    });
  };

  const adicionar = (a: Artigo, q = 1) => {
    const attr = typeof a.atributos === "string" ? JSON.parse(a.atributos || "{}") : a.atributos ?? {};
    if (attr.receita) mostrarToast(`${a.descricao}: sujeito a receita médica — confirme a receita.`, "info", 7000);
    const garantia = Number(attr.garantia_meses) || 0;
    const juntar = (texto: string | null, qt: number, repetir: boolean) =>
      setVenda((v) => juntarArtigo(v, a, qt, { repetir, nivel: Number(v.cliente?.nivel_preco) || 1, descCliente: Number(v.cliente?.desconto) || 0, texto }));
    if (attr.pede_serie) {
      const pedir = (faltam: number) => setDialogo({ tipo: "pergunta", props: {
        titulo: "N.º de série / IMEI", rotulo: `${a.descricao}${faltam > 1 ? ` (faltam ${faltam})` : ""}`, fechar: () => { setDialogo(null); focar(); },
        confirmar: (serie) => {
          if (!serie.trim()) return mostrarToast("Leia ou escreva o n.º de série (fica na factura).", "erro");
          juntar(`${a.descricao} · ${linhaExtra(serie.trim(), garantia)}`, 1, true);
          if (faltam > 1) pedir(faltam - 1);
          else (setDialogo(null), focar());
        },
      } });
      return pedir(Math.max(1, Math.round(q)));
    }
    const extra = linhaExtra(null, garantia);
    juntar(extra ? `${a.descricao} · ${extra}` : null, q, !!opcoes.repetir_linhas);
    focar();
  };

  const lerCodigo = async (texto: string, doCampo = true) => {
    const { multiplicador, codigo: cod } = lerLeitura(texto);
    if (!cod) return;
    try {
      const a = await chamar<any>("artigos.codigo", { codigo: cod });
      if (a) {
        if (a.gs1?.validade && a.gs1.validade < new Date().toISOString().slice(0, a.gs1.validade.length)) {
          beep(false);
          return mostrarToast(`${a.descricao}: a validade passou (${validadeTexto(a.gs1.validade)}). Não foi juntado à venda. ${a.gs1.lote ? `Lote ${a.gs1.lote}. ` : ""}Para o vender mesmo assim, escolha-o na lista de artigos.`, "erro", 12_000);
        }
        const q = a.quantidade_lida ? Math.round(multiplicador * a.quantidade_lida * 1e6) / 1e6 : multiplicador;
        adicionar(a, q);
        beep(true);
        if (a.etiqueta)
          mostrarToast(a.etiqueta.tipo === "PESO" ? `${a.descricao}: ${Number(a.etiqueta.valor).toFixed(3)} kg (etiqueta da balança)` : `${a.descricao}: ${dinheiro(Number(a.etiqueta.valor))} (etiqueta da balança)`, "info");
        if (a.gs1?.lote || a.gs1?.validade)
          mostrarToast(`${a.descricao}: ${[a.gs1.lote && `lote ${a.gs1.lote}`, a.gs1.validade && `validade ${validadeTexto(a.gs1.validade)}`].filter(Boolean).join(", ")}`, "info");
        setCodigo("");
        return;
      }
      const lista = grelha.dados ?? [];
      if (doCampo && pesquisa === cod && !grelha.aCarregar && lista.length === 1) {
        adicionar(lista[0], multiplicador);
        setCodigo("");
        return;
      }
      beep(false);
      if (cod.length >= 4 && !/\s/.test(cod) && /\d/.test(cod)) {
        setDialogo({ tipo: "desconhecido", codigo: cod });
        setCodigo("");
      } else mostrarToast(`Artigo "${cod}" não encontrado.`, "erro");
    } catch (e) {
      toastErro(e);
    }
  };

  const exigirLinha = () => {
    if (!selecionada) mostrarToast("Adicione ou seleccione uma linha.", "erro");
    return selecionada;
  };
  const mudarLinha = (key: string, f: (l: Linha) => Linha, pin?: string) =>
    setVenda((v) => ({ ...v, linhas: v.linhas.map((l) => (l.key === key ? f(l) : l)), pin: pin ?? v.pin }));
  const fechar = () => setDialogo(null);

  const quantidade = () => {
    const l = exigirLinha();
    if (!l) return;
    setDialogo({ tipo: "teclado", props: {
      titulo: "Quantidade", unidade: l.artigo.unidade || "un", inicial: String(l.quantidade).replace(".", ","), fechar,
      aplicar: (v) => {
        if (v <= 0) return mostrarToast("A quantidade tem de ser positiva.", "erro");
        fechar();
        const fazer = () => mudarLinha(l.key, (x) => ({ ...x, quantidade: Math.round(v * 1000) / 1000 }));
        v < l.quantidade ? guardado("pos.quantidade", "Alterar quantidade", fazer) : fazer();
      },
    } });
  };
  const ajudaLimite = s.limite_desconto ? `O seu limite de desconto é ${s.limite_desconto}%.` : null;
  const preco = () => {
    const l = exigirLinha();
    if (!l) return;
    setDialogo({ tipo: "teclado", props: {
      titulo: "Alterar preço (com IVA)", unidade: "Kz", ajuda: `Preço actual: ${dinheiro(pvpLinha(l))}`, inicial: valorSimples(pvpLinha(l)), fechar,
      aplicar: (v) => {
        fechar();
        const taxa = Number(l.artigo.taxa_pct) || 0;
        guardado("pos.alterar_preco", "Alterar preço", (pin) =>
          mudarLinha(l.key, (x) => ({ ...x, preco: Math.round((v * 100) / (1 + taxa / 100)), pvp: Math.round(v * 100), manual: true }), pin));
      },
    } });
  };
  const descLinha = () => {
    const l = exigirLinha();
    if (!l) return;
    setDialogo({ tipo: "teclado", props: {
      titulo: "Desconto de linha", unidade: "%", ajuda: ajudaLimite, inicial: String(l.desconto).replace(".", ","), fechar,
      aplicar: (v) => {
        if (v > 100) return mostrarToast("Desconto inválido.", "erro");
        fechar();
        guardado("pos.desconto", `Desconto de ${numero(v)}%`, (pin) => mudarLinha(l.key, (x) => ({ ...x, desconto: v, manual: true }), pin), v);
      },
    } });
  };
  const descGlobal = () => {
    if (!venda.linhas.length) return mostrarToast("Adicione ou seleccione uma linha.", "erro");
    if (venda.cupao) return mostrarToast("Retire o cupão para dar outro desconto global.", "info");
    let tipo: "pct" | "valor" = venda.desc_global?.tipo ?? "pct";
    const abrir = () => setDialogo({ tipo: "teclado", props: {
      titulo: "Desconto global", unidade: tipo === "pct" ? "%" : "Kz", ajuda: ajudaLimite, fechar,
      inicial: venda.desc_global ? (tipo === "pct" ? String(venda.desc_global.valor) : valorSimples(venda.desc_global.valor)) : "0",
      alternar: { valor: tipo, opcoes: [{ valor: "pct", rotulo: "Percentagem (%)" }, { valor: "valor", rotulo: "Numerário (Kz)" }], mudar: (v) => { tipo = v as any; abrir(); } },
      aplicar: (v) => {
        if (tipo === "pct" && v > 100) return mostrarToast("Desconto inválido.", "erro");
        fechar();
        const dg = v > 0 ? { tipo, valor: tipo === "pct" ? v : Math.round(v * 100) } : null;
        const maior = totais({ ...venda, desc_global: dg }, precosComIva).maiorDesconto;
        guardado("pos.desconto", "Desconto global", (pin) => setVenda({ ...venda, desc_global: dg, pin: pin ?? venda.pin }), maior);
      },
    } });
    abrir();
  };
  const apagar = (l: Linha | null = selecionada) => {
    if (!l) return mostrarToast("Adicione ou seleccione uma linha.", "erro");
    guardado("pos.eliminar_linha", "Apagar linha", () => setVenda((v) => ({ ...v, linhas: v.linhas.filter((x) => x.key !== l.key), selecionada: null })));
  };
  const descricaoLinha = () => {
    const l = exigirLinha();
    if (!l) return;
    setDialogo({ tipo: "pergunta", props: {
      titulo: "Descrição da linha", rotulo: "Descrição impressa no documento", inicial: l.descricao ?? l.artigo.descricao, fechar,
      confirmar: (v) => { fechar(); mudarLinha(l.key, (x) => ({ ...x, descricao: v.trim() || null })); },
    } });
  };
  const cupao = () => {
    if (!venda.linhas.length) return mostrarToast("Adicione artigos antes do cupão.", "erro");
    setDialogo({ tipo: "pergunta", props: {
      titulo: "Cupão de desconto", rotulo: "Código do cupão", fechar,
      confirmar: async (v) => {
        try {
          const c = await chamar<any>("cupoes.validar", { codigo: v.trim(), total: tot.total });
          fechar();
          setVenda({ ...venda, cupao: c, desc_global: c.tipo === "PCT" ? { tipo: "pct", valor: Number(c.valor) } : { tipo: "valor", valor: Math.round(Number(c.valor)) } });
          mostrarToast(c.descricao ? `Cupão ${c.codigo} aplicado (${c.descricao}).` : `Cupão ${c.codigo} aplicado.`);
        } catch (e) {
          toastErro(e);
        }
      },
    } });
  };

  const escolherCliente = async (c: any | null) => {
    const cliente = c && c.id !== 1 ? await chamar<any>("entidades.obter", { id: c.id }) : null;
    const n = Number(cliente?.nivel_preco) || 1;
    const d = Number(cliente?.desconto) || 0;
    setVenda({
      ...venda, cliente,
      linhas: venda.linhas.map((l) => (l.manual ? l : { ...l, preco: precoNivel(l.artigo, n), pvp: pvpNivel(l.artigo, n), desconto: Math.max(d, Number(l.artigo.promo_atual) || 0) })),
    });
    setDialogo(null);
    focar();
  };

  const abertasTotal = abertas.abertas.length;
  const irPara = (k: number) => {
    const r = mudarPara(abertas, venda, k);
    setAbertas(r.abertas);
    setVendaEstado(r.viva);
  };
  const ramo = ramoDe(t?.ramo);
  const palavra = ramo.vendasComNome;
  const nova = () => {
    if (!venda.linhas.length) return palavra ? nomear() : mostrarToast("Esta venda ainda está vazia: use-a.", "info");
    try {
      const a = novaVenda(abertas, venda);
      setAbertas(a);
      setVendaEstado({ ...vendaVazia(), nome: palavra ? `${palavra} ${a.abertas.length}` : "" });
      setPainel("artigos");
      if (palavra) setTimeout(() => nomear(`${palavra} ${a.abertas.length}`), 0);
    } catch (e) {
      toastErro(e);
    }
  };
  const fecharActual = () => {
    const f = fecharVenda(abertas);
    setAbertas(f);
    setVendaEstado(vendaVazia());
    const n = outrasComLinhas(f);
    if (n) mostrarToast(contagem(n, "venda continua aberta", "vendas continuam abertas") + " — use ‹ › para voltar.", "info");
  };
  function nomear(inicial?: string) {
    setDialogo({ tipo: "pergunta", props: {
      titulo: palavra ? `${palavra} / nome da venda` : "Nome da venda", rotulo: "Ex.: Mesa 4, Balcão, Sr. João (vazio = sem nome)",
      inicial: inicial ?? venda.nome, fechar,
      confirmar: (v) => { fechar(); setVendaEstado((x) => ({ ...x, nome: v.trim() })); },
    } });
  }

  const suspender = () => {
    if (!venda.linhas.length) return mostrarToast("Adicione ou seleccione uma linha.", "erro");
    setDialogo({ tipo: "pergunta", props: {
      titulo: "Suspender documento", rotulo: "Identificação (cliente, mesa, observação)", fechar,
      inicial: venda.nome || (venda.cliente && venda.cliente.id !== 1 ? venda.cliente.nome : ""),
      confirmar: async (v) => {
        try {
          await chamar("suspensos.guardar", {
            entidade_id: venda.cliente?.id ?? 1, entidade_nome: venda.cliente?.nome ?? "Consumidor Final", descricao: v.trim(), total: tot.total,
            dados: { linhas: venda.linhas.map((l) => ({ artigo_id: l.artigo.id, quantidade: l.quantidade, preco: l.preco, pvp: l.pvp, desconto: l.desconto, descricao: l.descricao })), desc_global: venda.desc_global, origem: venda.origem },
          });
          fechar();
          mostrarToast("Documento suspenso.");
          fecharActual();
        } catch (e) {
          toastErro(e);
        }
      },
    } });
  };
  // A suspended sale or a pro-forma becomes the current sale: its articles fetched again, its lines manual.
  const tomarVenda = async (g: VendaGuardada, entidadeId: number | null) => {
    const ids = [...new Set(g.linhas.map((l) => l.artigo_id))];
    const arts = new Map((await chamar<Artigo[]>("artigos.porIds", { ids })).map((a) => [a.id, a]));
    const cliente = entidadeId && entidadeId !== 1 ? await chamar<any>("entidades.obter", { id: entidadeId }) : null;
    const { venda: v, perdidas } = reconstruir(g, arts, cliente);
    if (perdidas) mostrarToast(`${perdidas} artigo(s) já não existem e foram ignorados.`, "info");
    setVenda(v);
    setDialogo(null);
  };
  const abrirSuspenso = async (id: number) => {
    if (venda.linhas.length) return mostrarToast("Termine ou suspenda a venda actual primeiro.", "erro");
    try {
      const r = await chamar<any>("suspensos.abrir", { id });
      const dados = typeof r.dados === "string" ? JSON.parse(r.dados) : r.dados ?? {};
      await tomarVenda({ linhas: (dados.linhas ?? []).map((l: any) => ({ ...l, manual: true, lote: null })), cliente: null, desc_global: dados.desc_global ?? null, origem: dados.origem ?? null, nome: "" }, r.entidade_id);
    } catch (e) {
      toastErro(e);
    }
  };
  const abrirProforma = async (id: number) => {
    if (venda.linhas.length) return mostrarToast("Termine ou suspenda a venda actual primeiro.", "erro");
    try {
      const doc = await chamar<any>("documentos.obter", { id });
      await tomarVenda({
        linhas: (doc.linhas ?? []).map((l: any) => ({ artigo_id: l.artigo_id, quantidade: l.quantidade, preco: l.preco_unitario, pvp: l.pvp_unitario ?? null, desconto: l.desconto_pct ?? 0, descricao: l.descricao ?? null, lote: null, manual: true })),
        cliente: null, desc_global: null, origem: { id: doc.documento.id, numero: doc.documento.numero_doc }, nome: "",
      }, doc.documento.entidade_id);
    } catch (e) {
      toastErro(e);
    }
  };
  const lote = () => {
    const l = exigirLinha();
    if (!l) return;
    if (!Number(l.artigo.controla_lote)) return mostrarToast("Este artigo não é controlado por lotes.", "info");
    setDialogo({ tipo: "lote", linha: l });
  };
  const [ecraInteiro, setEcraInteiro] = useState(false);
  const alternarEcra = (ligar: boolean) => {
    (ligar ? document.documentElement.requestFullscreen?.() : document.fullscreenElement ? document.exitFullscreen?.() : undefined)
      ?.then(() => setEcraInteiro(ligar))
      .catch(() => {});
  };
  useEffect(() => {
    if (!opcoes.pos_ecra_inteiro) return;
    alternarEcra(true);
    return () => alternarEcra(false);
  }, [!!opcoes.pos_ecra_inteiro]);

  const pagar = () => {
    if (!venda.linhas.length) return mostrarToast("Adicione ou seleccione uma linha.", "erro");
    if (!caixaAberto) return mostrarToast("Abra o caixa antes de vender.", "erro");
    setDialogo({ tipo: opcoes.confirmar_cliente && (!venda.cliente || venda.cliente.id === 1) ? "confirmarCliente" : "pagar" });
  };
  const pedido = (tipo: "FR" | "FT", pagamentos: any[]) => {
    const dg = venda.desc_global;
    return {
      tipo, entidade_id: venda.cliente?.id ?? 1,
      linhas: venda.linhas.map((l) => ({
        artigo_id: l.artigo.id, quantidade: l.quantidade, preco_unitario: l.preco, desconto_pct: l.desconto,
        ...(l.pvp != null ? { pvp_unitario: l.pvp } : {}), ...(l.descricao ? { descricao: l.descricao } : {}), ...(l.lote ? { lote: l.lote } : {}),
      })),
      ...(dg?.tipo === "pct" && dg.valor > 0 ? { desconto_global_pct: dg.valor } : {}),
      ...(dg?.tipo === "valor" && dg.valor > 0 ? { desconto_global_valor: dg.valor } : {}),
      ...(venda.origem ? { doc_origem_id: venda.origem.id } : {}),
      ...(venda.pin ? { autorizacao_pin: venda.pin } : {}),
      ...(venda.cupao ? { cupao: venda.cupao.codigo } : {}),
      pagamentos,
      idempotencia: venda.chave,
    };
  };
  // The payment being keyed is kept with the sale's key, and forgotten once its dialog closes.
  const guardarPagamento = (e: EstadoPagamento | null) => {
    gravarPagamento(localStorage, posto, e && { ...e, chave: venda.chave });
    if (!e) setPagamentoRetomado(null);
  };
  const depoisDaVenda = async ({ doc, pago, troco }: Emitido) => {
    const d = doc.documento;
    setDialogo(null);
    fecharActual();
    setUltimaVenda({ documento: d.numero_doc, total: d.total, pago: d.valor_entregue || pago || d.total, troco });
    caixa.refazer();
    invalidar(["pos-grelha"]);
    const auto = !!opcoes.imprimir_auto && d.total >= (Number(opcoes.valor_minimo_impressao) || 0);
    try {
      if (opcoes.mostrar_opcoes_impressao ?? true) setVisto({ id: d.id });
      else if (escpos) await (auto ? chamar("impressao.talao", { id: d.id, vias: Number(opcoes.vias) || 1 }) : chamar("impressao.gaveta", { documento_id: d.id }));
      else if (auto) setVisto({ id: d.id });
    } catch (e) {
      toastErro(e);
    }
    focar();
  };
  const gaveta = () => escpos && chamar("impressao.gaveta").catch(toastErro);

  // ---- Keyboard, window-wide while no dialog is open.
  // Handlers of the latest render, read by one window listener (assigned while rendering, so a
  // key pressed right after a change already sees it).
  const teclas = useRef<(e: KeyboardEvent) => void>(() => {});
  teclas.current = (e: KeyboardEvent) => {
    if (dialogo || visto) return;
    const accoes: Record<string, () => void> = {
      F2: () => campo.current?.focus(), F3: quantidade, F4: () => setDialogo({ tipo: "cliente" }),
      F5: () => setDialogo({ tipo: venda.cliente && venda.cliente.id !== 1 ? "editarCliente" : "novoCliente" }), F6: descLinha, F7: preco, F8: descGlobal, F9: descricaoLinha,
      F10: () => (tem("pos.suspenso") ? suspender() : mostrarToast("Sem permissão para suspender documentos.", "erro")),
      F11: () => (tem("pos.suspenso") ? setDialogo({ tipo: "suspensos" }) : mostrarToast("Sem permissão para documentos suspensos.", "erro")),
      F12: pagar,
    };
    const alvo = e.target as HTMLElement;
    const noCampo = alvo === campo.current;
    const aEscrever = alvo && (alvo.tagName === "INPUT" || alvo.tagName === "TEXTAREA" || alvo.tagName === "SELECT");
    if (accoes[e.key]) {
      e.preventDefault();
      accoes[e.key]();
    } else if (e.altKey && e.key === "ArrowLeft") {
      e.preventDefault();
      irPara(abertas.atual - 1);
    } else if (e.altKey && e.key === "ArrowRight") {
      e.preventDefault();
      irPara(abertas.atual + 1);
    } else if (e.altKey && (e.key === "n" || e.key === "N")) {
      e.preventDefault();
      nova();
    } else if ((e.ctrlKey || e.metaKey) && (e.key === "g" || e.key === "G")) {
      e.preventDefault();
      gaveta();
    } else if (e.key === "Delete" && (noCampo ? !codigo : !aEscrever)) {
      e.preventDefault();
      apagar();
    } else if ((noCampo && (e.key === "Enter" || e.key === "Tab")) || (!aEscrever && e.key === "Enter")) {
      if (!codigo.trim()) return;
      e.preventDefault();
      lerCodigo(codigo);
    } else if ((noCampo ? !codigo : !aEscrever) && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      const ls = venda.linhas;
      const i = ls.findIndex((l) => l.key === (venda.selecionada ?? ls[ls.length - 1]?.key));
      const j = Math.max(0, Math.min(ls.length - 1, i + (e.key === "ArrowDown" ? 1 : -1)));
      if (ls[j]) setVendaEstado((v) => ({ ...v, selecionada: ls[j].key }));
    } else if (!aEscrever && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      setCodigo((c) => c + e.key);
      campo.current?.focus();
    }
  };
  useEffect(() => {
    const tecla = (e: KeyboardEvent) => teclas.current(e);
    window.addEventListener("keydown", tecla);
    return () => window.removeEventListener("keydown", tecla);
  }, []);

  // ---- View
  const familias: any[] = t?.familias ?? [];
  const cliente = venda.cliente;
  const fidelizacao = !!Number(t?.fidelizacao?.ativa) && !!cliente && cliente.id !== 1;
  const pontos = useConsulta<any>(["pontos", cliente?.id], () => chamar("fidelizacao.saldo", { entidade_id: cliente?.id }), { activa: fidelizacao });
  const dataTexto = `${relogio.toLocaleDateString("pt-PT", { weekday: "short" })} ${String(relogio.getDate()).padStart(2, "0")}/${String(relogio.getMonth() + 1).padStart(2, "0")} · ${String(relogio.getHours()).padStart(2, "0")}:${String(relogio.getMinutes()).padStart(2, "0")}`;
  const botaoBarra = (rotulo: string, accao: () => void, tecla?: string) => (
    <button type="button" class="btn btn-secundario btn-sm" title={tecla ? `${rotulo} (${tecla})` : rotulo} onClick={() => { accao(); focar(); }}>{rotulo}</button>
  );

  return (
    <div class={`pos pos-painel-${painel} ${estreito ? "pos-estreito" : ""}`}>
      <header class="pos-cab">
        {pode("GESTOR") ? <a class="btn btn-fantasma btn-sm" href="#/" title="Voltar à gestão">Gestão</a> : <a class="btn btn-fantasma btn-sm" href="#/documentos">Documentos</a>}
        <Logo tamanho={28} />
        <strong>Ponto de Venda</strong>
        <span>{t?.posto?.descricao || "Posto"}</span>
        <Distintivo tom={caixaAberto ? "ok" : "perigo"}>
          {caixaAberto ? `Caixa aberto · ${contagem(caixa.dados?.documentos ?? 0, "venda")}` : "Caixa fechado"}
        </Distintivo>
        <a class="btn btn-fantasma btn-sm" href="#/caixa">Caixa</a>
        <button type="button" class="btn btn-fantasma btn-sm" onClick={() => alternarEcra(!ecraInteiro)}>{ecraInteiro ? "Sair do ecrã inteiro" : "Ecrã inteiro"}</button>
        {modoVisor === "ecra" && <button type="button" class="btn btn-fantasma btn-sm" onClick={() => { abrir_visor().catch(toastErro); enviar_visor(estadoVisor); }}>Abrir o ecrã do cliente</button>}
        <span class="pos-data">{dataTexto}</span>
        <span>{s.nome}</span>
        <button type="button" class="btn btn-fantasma btn-sm" title="Bloquear o posto (retoma-se com a senha ou o PIN; a venda fica como está)" onClick={bloquearAgora}>Bloquear</button>
        <button type="button" class="btn btn-fantasma btn-sm" onClick={terminarSessao}>Terminar sessão</button>
      </header>
      <div class="pos-corpo">
        <section class="pos-artigos">
          <div class="pos-codigo">
            <input ref={campo} id="pos-codigo" autoFocus placeholder="Ler código de barras ou pesquisar artigo…" value={codigo} autoComplete="off"
              inputMode={tactil.value && !tecladoSistema ? "none" : undefined}
              onClick={() => setTecladoSistema(true)} onBlur={() => setTecladoSistema(false)}
              onInput={(e) => setCodigo((e.target as HTMLInputElement).value)} />
            <button type="button" class={`btn btn-sm ${tecladoEcra ? "btn-primario" : "btn-secundario"}`} title="Teclado no ecrã (terminais tácteis)"
              aria-pressed={tecladoEcra} onClick={() => { setTecladoEcra(!tecladoEcra); focar(); }}><IconeTeclado /></button>
            {temCamara() && (
              <button type="button" class="btn btn-secundario btn-sm" title="Ler com a câmara" aria-label="Ler com a câmara"
                onClick={() => setDialogo({ tipo: "camara" })}><IconeCamara /></button>
            )}
          </div>
          {tecladoEcra && (
            <TecladoEcra tecla={(k) => { setCodigo((c) => teclaNoCodigo(c, k)); focar(); }}
              adicionar={() => { if (codigo.trim()) lerCodigo(codigo); focar(); }} fechar={() => { setTecladoEcra(false); focar(); }} />
          )}
          <div class="pos-familias">
            <button type="button" class={`chip ${familia === null ? "activo" : ""}`} onClick={() => setFamilia(null)}>Todos</button>
            {familias.map((f) => <button type="button" class={`chip ${familia === f.id ? "activo" : ""}`} onClick={() => setFamilia(f.id)}>{f.descricao}</button>)}
          </div>
          <div class="pos-grelha" aria-label="Artigos">
            {(grelha.dados ?? []).map((a) => {
              const semStock = a.controla_stock && Number(a.stock) <= 0 && !a.permite_negativo;
              return (
                <button type="button" class="pos-artigo" disabled={!!semStock} onClick={() => adicionar(a)}>
                  {miniaturas[a.id] ? <img class="pos-miniatura" src={miniaturas[a.id]} alt="" loading="lazy" />
                    : <span class="pos-miniatura" aria-hidden="true">{String(a.descricao ?? "").slice(0, 1).toUpperCase()}</span>}
                  <strong>{a.descricao}</strong>
                  <small>{resumoDoArtigo(ramo, { atributos: a.atributos }) || a.referencia}</small>
                  {Number(a.promo_atual) > 0 && <Distintivo tom="destaque">−{numero(Number(a.promo_atual))}%</Distintivo>}
                  <span class="pos-preco">{dinheiro(pvpNivel(a, nivel))}</span>
                  <small class={Number(a.stock) <= 0 ? "perigo" : ""}>
                    {semStock ? "Sem stock" : a.tipo === "S" ? "Serviço" : `${qtdTexto(Number(a.stock) || 0)} ${a.unidade || "un"}`}
                  </small>
                </button>
              );
            })}
            {grelha.dados && !grelha.dados.length && <p class="nota">Nenhum artigo encontrado.</p>}
          </div>
        </section>
        <section class="pos-venda">
          <div class="pos-barra-vendas">
            <button type="button" class="btn btn-fantasma btn-sm" title="Venda anterior (Alt+←)" onClick={() => irPara(abertas.atual - 1)}>‹</button>
            <button type="button" class="btn btn-fantasma btn-sm" title="Dar um nome a esta venda (mesa, cliente…)" onClick={() => nomear()}>
              {venda.nome ? `${venda.nome} · ${abertas.atual + 1}/${abertasTotal}` : `Venda ${abertas.atual + 1}/${abertasTotal}`}
            </button>
            <button type="button" class="btn btn-fantasma btn-sm" title="Venda seguinte (Alt+→)" onClick={() => irPara(abertas.atual + 1)}>›</button>
            <button type="button" class="btn btn-secundario btn-sm" title="Abrir outra venda em paralelo (Alt+N): esta fica à espera" onClick={nova}>Nova</button>
          </div>
          <div class="pos-cliente">
            <button type="button" class="pos-cliente-nome" title="Escolher o cliente (F4)" onClick={() => setDialogo({ tipo: "cliente" })}>
              <strong>{cliente?.nome ?? "Consumidor Final"}</strong> <small>NIF {cliente?.nif ?? "999999999"}</small>
              {fidelizacao && pontos.dados && <small title={`Vale ${dinheiro(Number(pontos.dados.valor) || 0)}`}> · {contagem(pontos.dados.pontos, "ponto")}</small>}
            </button>
            <button type="button" class="btn btn-fantasma btn-sm pos-icone" title={cliente ? "Alterar dados do cliente (F5)" : "Novo cliente (F5)"}
              aria-label={cliente ? "Alterar dados do cliente" : "Novo cliente"}
              onClick={() => setDialogo({ tipo: cliente ? "editarCliente" : "novoCliente" })}><IconeEditar /></button>
          </div>
          <div class="pos-distintivos">
            {venda.origem && <button type="button" class="chip" onClick={() => setVenda((v) => ({ ...v, origem: null }))}>A facturar {venda.origem.numero} ×</button>}
            {venda.desc_global && !venda.cupao && (
              <button type="button" class="chip" onClick={() => setVenda({ ...venda, desc_global: null })}>
                Desc. global {venda.desc_global.tipo === "pct" ? `${numero(venda.desc_global.valor)}%` : dinheiro(venda.desc_global.valor)} ×
              </button>
            )}
            {venda.pin && <Distintivo tom="destaque">Autorizado por supervisor</Distintivo>}
          </div>
          <ol class="pos-linhas" aria-label="Linhas da venda">
            {venda.linhas.map((l, i) => {
              const c = tot.linhas[i];
              const abaixo = Number(l.artigo.custo_medio) > 0 && l.quantidade > 0 && c.liquido < Math.round(Number(l.artigo.custo_medio) * l.quantidade);
              return (
                <li class={`pos-linha ${selecionada?.key === l.key ? "sel" : ""}`} onClick={() => setVendaEstado({ ...venda, selecionada: l.key })}>
                  <div class="pos-linha-texto">
                    <strong>{i + 1}. {l.descricao || l.artigo.descricao}</strong>
                    <small>{dinheiro(pvpLinha(l))} / {l.artigo.unidade || "UN"} · IVA {numero(Number(l.artigo.taxa_pct))}%{l.desconto > 0 ? ` · −${numero(l.desconto)}%` : ""}</small>
                    {l.regra && <Distintivo tom="ok">{l.regra}</Distintivo>}
                    {!!Number(l.artigo.controla_lote) && (
                      <button type="button" class="btn btn-fantasma btn-sm" onClick={(e) => { e.stopPropagation(); setDialogo({ tipo: "lote", linha: l }); }}>
                        {l.lote ? `Lote ${l.lote}` : "Lote automático (expira primeiro)"}
                      </button>
                    )}
                    {abaixo && <small class="perigo">Abaixo do custo médio ({dinheiro(Number(l.artigo.custo_medio))} s/ IVA)</small>}
                  </div>
                  <strong class="pos-linha-total" data-total-linha>{dinheiro(c.total)}</strong>
                  <div class="pos-linha-qtd">
                    <button type="button" aria-label="Menos um" onClick={(e) => { e.stopPropagation(); if (l.quantidade > 1) guardado("pos.quantidade", "Alterar quantidade", () => mudarLinha(l.key, (x) => ({ ...x, quantidade: Math.round((x.quantidade - 1) * 1000) / 1000 }))); }}>−</button>
                    <span data-quantidade>{qtdTexto(l.quantidade)}</span>
                    <button type="button" aria-label="Mais um" onClick={(e) => { e.stopPropagation(); mudarLinha(l.key, (x) => ({ ...x, quantidade: Math.round((x.quantidade + 1) * 1000) / 1000 })); }}>+</button>
                    <button type="button" class="pos-icone" title="Apagar esta linha" aria-label="Apagar esta linha" onClick={(e) => { e.stopPropagation(); apagar(l); }}><IconeApagar /></button>
                  </div>
                </li>
              );
            })}
          </ol>
          {!venda.linhas.length && (
            <div class="pos-vazia">
              <p>Leia um código de barras ou toque num artigo.</p>
              {!tactil.value && <p class="nota"><kbd>Enter</kbd> ler o código (3*código = 3 unidades) · <kbd>F2</kbd> lista de artigos · <kbd>F4</kbd> escolher o cliente · <kbd>F12</kbd> pagamento</p>}
            </div>
          )}
          <dl class="pos-totais">
            <dt>Subtotal ({numero(tot.itens)} {tot.itens === 1 ? "item" : "itens"})</dt><dd>{dinheiro(tot.bruto)}</dd>
            {tot.desc > 0 && <><dt>Descontos</dt><dd data-descontos>{dinheiro(tot.desc)}</dd></>}
            {venda.cupao && (
              <><dt>Cupão {venda.cupao.codigo} ({venda.desc_global?.tipo === "pct" ? `−${numero(venda.desc_global.valor)}%` : `−${dinheiro(venda.desc_global?.valor ?? 0)}`})</dt>
                <dd><button type="button" class="btn btn-fantasma btn-sm" onClick={() => setVenda({ ...venda, cupao: null, desc_global: null })}>retirar</button></dd></>
            )}
            <dt>IVA</dt><dd>{dinheiro(tot.iva)}</dd>
            <dt class="pos-total">Total</dt><dd class="pos-total" data-total-venda>{dinheiro(tot.total)}</dd>
          </dl>
          <div class="linha-botoes">
            <Botao variante="secundario" title="Cancelar a venda em curso" onClick={fecharActual}>Cancelar</Botao>
            <Botao variante="destaque" tamanho="lg" title="Pagamento (F12)" disabled={!caixaAberto} onClick={pagar}>Pagar</Botao>
          </div>
        </section>
      </div>
      <div class="pos-ferramentas" role="toolbar" aria-label="Ferramentas">
        {estreito && <div class="pos-barra-estreita">
          <button type="button" class="btn btn-secundario btn-sm" onClick={() => setPainel(painel === "venda" ? "artigos" : "venda")}>
            {painel === "venda" ? "Artigos" : `${venda.nome || "Venda"} ${abertas.atual + 1}/${abertasTotal} · ${numero(tot.itens)} ${tot.itens === 1 ? "item" : "itens"}`}
          </button>
          <strong>{dinheiro(tot.total)}</strong>
          <Botao variante="destaque" tamanho="sm" disabled={!caixaAberto} onClick={pagar}>Pagar</Botao>
        </div>}
        {botaoBarra("Quantidade", quantidade, "F3")}
        {botaoBarra("Desc. linha", descLinha, "F6")}
        {botaoBarra("Preço", preco, "F7")}
        {botaoBarra("Desc. global", descGlobal, "F8")}
        {botaoBarra("Cupão", cupao)}
        {botaoBarra("Descrição", descricaoLinha, "F9")}
        {botaoBarra("Lote", lote)}
        {botaoBarra("Apagar linha", () => apagar(), "Del")}
        {botaoBarra("Suspender", suspender, "F10")}
        {botaoBarra("Suspensos", () => setDialogo({ tipo: "suspensos" }), "F11")}
        {botaoBarra("Notas / Proformas", () => setDialogo({ tipo: "proformas" }))}
        {escpos && botaoBarra("Gaveta", gaveta, "Ctrl+G")}
      </div>

      {dialogo?.tipo === "teclado" && <Teclado {...dialogo.props} />}
      {dialogo?.tipo === "camara" && <LerComCamara lido={(c) => lerCodigo(c, false)} fechar={() => { setDialogo(null); focar(); }} />}
      {dialogo?.tipo === "pergunta" && <Pergunta {...dialogo.props} />}
      {dialogo?.tipo === "supervisor" && <Supervisor {...dialogo.props} />}
      {dialogo?.tipo === "abertura" && <Abertura aberto={() => { setDialogo(null); caixa.refazer(); focar(); }} />}
      {dialogo?.tipo === "cliente" && <ListaClientes escolher={escolherCliente} novo={() => setDialogo({ tipo: "novoCliente" })} fechar={fechar} />}
      {dialogo?.tipo === "novoCliente" && <NovoCliente criado={escolherCliente} fechar={fechar} />}
      {dialogo?.tipo === "suspensos" && <Suspensos abrir={abrirSuspenso} fechar={fechar} />}
      {dialogo?.tipo === "proformas" && <Proformas abrir={abrirProforma} fechar={fechar} />}
      {dialogo?.tipo === "desconhecido" && <CodigoDesconhecido codigo={dialogo.codigo} fechar={() => { fechar(); focar(); }} juntar={(a, q) => { beep(true); fechar(); adicionar(a, q); }} />}
      {dialogo?.tipo === "editarCliente" && venda.cliente && <EditarCliente cliente={venda.cliente} fechar={fechar} guardado={(c) => { setVenda((v) => ({ ...v, cliente: c })); fechar(); }} />}
      {dialogo?.tipo === "lote" && (
        <EscolherLote linha={dialogo.linha} armazem={Number(t?.armazem_id) || 1} fechar={fechar}
          escolher={(lt) => { mudarLinha(dialogo.linha.key, (x) => ({ ...x, lote: lt })); fechar(); }} />
      )}
      {dialogo?.tipo === "confirmarCliente" && (
        <Dialogo titulo="Confirmar cliente" fechar={fechar} largura={440}>
          <p>A venda está em nome de Consumidor Final. Deseja identificar o cliente (nome e NIF)?</p>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => setDialogo({ tipo: "cliente" })}>Escolher cliente</Botao>
            <Botao onClick={() => setDialogo({ tipo: "pagar" })}>Continuar como Consumidor Final</Botao>
          </div>
        </Dialogo>
      )}
      {dialogo?.tipo === "pagar" && (
        <PagamentoComPontos total={tot.total} cliente={venda.cliente} modos={t?.modos_pagamento ?? []} moedas={moedas.dados ?? []}
          valorPonto={Number(t?.fidelizacao?.valor_ponto) || 0} pedido={pedido} emitido={depoisDaVenda} fechar={() => { fechar(); focar(); }}
          inicial={pagamentoRetomado} guardar={guardarPagamento} />
      )}
      {visto && (
        <Suspense fallback={null}>
          <Visualizador id={visto.id} formato={opcoes.formato === "a4" ? "a4" : "ticket"} fechar={() => { setVisto(null); focar(); }} />
        </Suspense>
      )}
    </div>
  );
}

function PagamentoComPontos(props: Omit<Parameters<typeof Pagamento>[0], "pontos">) {
  const id = props.cliente?.id;
  const pontos = useConsulta<any>(["pontos", id], () => chamar("fidelizacao.saldo", { entidade_id: id }), { activa: !!id && id !== 1 });
  return <Pagamento {...props} pontos={id && id !== 1 ? pontos.dados ?? null : null} />;
}

function Abertura({ aberto }: { aberto: () => void }) {
  const [valor, setValor] = useState("0,00");
  const [ocupado, setOcupado] = useState(false);
  const abrir = async () => {
    setOcupado(true);
    try {
      await chamar("caixa.abrir", { valor_inicial: centimos(valor) });
      mostrarToast("Caixa aberto.");
      aberto();
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(false);
    }
  };
  return (
    <Dialogo titulo="Abertura de caixa" fechar={() => {}} largura={380}>
      <p>Indique o fundo de maneio (numerário inicial na gaveta).</p>
      <div class="campo">
        <label for="pos-fundo">Valor inicial (Kz)</label>
        <input id="pos-fundo" value={valor} inputMode="decimal" autoFocus onInput={(e) => setValor((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), abrir())} />
      </div>
      <div class="linha-botoes"><Botao ocupado={ocupado} onClick={abrir}>Abrir caixa</Botao></div>
    </Dialogo>
  );
}

function ListaClientes(props: { escolher: (c: any) => void; novo: () => void; fechar: () => void }) {
  const [q, setQ] = useState("");
  const qd = useAtrasado(q, 250);
  const lista = useConsulta<any[]>(["pos-clientes", qd], () => chamar("entidades.listar", { tipo: "C", q: qd }));
  return (
    <Dialogo titulo="Cliente" fechar={props.fechar} largura={520}>
      <div class="linha-botoes">
        <input aria-label="Pesquisar cliente" autoFocus placeholder="Pesquisar por nome, NIF ou telefone…" value={q} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <Botao variante="secundario" onClick={props.novo}>Novo</Botao>
      </div>
      <ul class="pos-lista">
        {(Array.isArray(lista.dados) ? lista.dados : (lista.dados as any)?.linhas ?? []).map((c: any) => (
          <li><button type="button" onClick={() => props.escolher(c)}>
            <strong>{c.nome}</strong> <small>NIF {c.nif}</small>{Number(c.saldo) > 0 && <small class="perigo"> Dívida {dinheiro(Number(c.saldo))}</small>}
          </button></li>
        ))}
      </ul>
    </Dialogo>
  );
}

function Suspensos(props: { abrir: (id: number) => void; fechar: () => void }) {
  const lista = useConsulta<any[]>(["suspensos"], () => chamar("suspensos.listar"));
  const eliminar = async (id: number) => {
    try {
      await chamar("suspensos.eliminar", { id });
      lista.refazer();
    } catch (e) {
      toastErro(e);
    }
  };
  return (
    <Dialogo titulo="Documentos suspensos" fechar={props.fechar} largura={560}>
      {lista.dados && !lista.dados.length && <p>Não há documentos suspensos neste posto.</p>}
      <ul class="pos-lista">
        {(lista.dados ?? []).map((x, i) => (
          <li>
            <div>
              <strong>{x.descricao || x.entidade_nome || `Suspenso #${x.id}`}</strong>
              <small> {x.entidade_nome} · {String(x.criado_em ?? "").slice(0, 16)} · {x.utilizador}</small>
            </div>
            <span>{dinheiro(Number(x.total))}</span>
            <Botao tamanho="sm" autofocus={i === 0} onClick={() => props.abrir(x.id)}>Abrir</Botao>
            <button type="button" class="btn btn-fantasma btn-sm pos-icone" title="Eliminar" aria-label="Eliminar" onClick={() => eliminar(x.id)}><IconeApagar /></button>
          </li>
        ))}
      </ul>
    </Dialogo>
  );
}
