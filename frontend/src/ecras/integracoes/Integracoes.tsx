// /integracoes: the integration API's server, keys, webhooks, request log and examples.
import { enviar } from "../../chamadas/chamada";
import { apiEstado } from "../../chamadas/integracoes";
import { useConsulta } from "../../estado/consultas";
import { CabecalhoPagina } from "../../ui/pagina";
import Chaves from "./Chaves";
import { enderecoApi } from "./endereco";
import Exemplos from "./Exemplos";
import Pedidos from "./Pedidos";
import Servidor from "./Servidor";
import Webhooks from "./Webhooks";

export default function Integracoes() {
  const e = useConsulta<any>(["api.estado"], () => enviar(apiEstado()));
  const d = e.dados;
  return (
    <section class="ecra integracoes">
      <CabecalhoPagina titulo="API e Integrações" subtitulo="Ligue a loja online, a contabilidade, o BI e outras aplicações ao Mercalo com chaves de acesso" />
      {!d ? <p class={e.erro ? "campo-msg erro" : "a-carregar"}>{e.erro ? e.erro.message : "A carregar…"}</p> : (
        <>
          <Servidor estado={d} mudou={e.refazer} />
          <Chaves estado={d} mudou={e.refazer} />
          <Webhooks />
          <Pedidos chaves={d.chaves ?? []} />
          <Exemplos endereco={enderecoApi(d)} />
        </>
      )}
    </section>
  );
}
