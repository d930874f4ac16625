// The card "Servidor da API": on or off, port, local-only or network, Cloudflare Access.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { apiGuardar } from "../../chamadas/integracoes";
import { invalidar } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { portaGravada, soDigitos } from "./chaves";
import { enderecoApi } from "./endereco";
import { copiarComAviso } from "./copiar";

const deEstado = (d: any) => ({ ativo: !!d.ativo, porta: String(d.porta ?? 7800), rede: !!d.rede, cf_equipa: d.cf_equipa ?? "", cf_aud: d.cf_aud ?? "" });

export default function Servidor({ estado, mudou }: { estado: any; mudou: () => void }) {
  const [f, setF] = useState(() => deEstado(estado));
  const [ocupado, accao] = useAccao();
  const alterado = JSON.stringify(f) !== JSON.stringify(deEstado(estado));
  const endereco = enderecoApi(estado);
  const guardar = () => accao("guardar", async () => {
    const novo = await enviar(apiGuardar({ ...f, porta: portaGravada(f.porta) }));
    setF(deEstado(novo));
    mostrarToast(f.ativo ? "API ligada." : "API desligada.");
    invalidar(["api.pedidos"]);
    mudou();
  });
  return (
    <Cartao>
      <h2>Servidor da API {estado.a_servir ? <Distintivo tom="ok">a servir na porta {estado.a_servir}</Distintivo> : <Distintivo>desligada</Distintivo>}</h2>
      <form onSubmit={(ev) => { ev.preventDefault(); guardar(); }}>
        <label class="verificar"><input id="api-ativo" type="checkbox" checked={f.ativo} onChange={(ev) => setF({ ...f, ativo: (ev.target as HTMLInputElement).checked })} />
          <span>Ligar a API de integração</span></label>
        <Campo rotulo="Porta" id="api-porta" dica="7800 por omissão">
          <input id="api-porta" inputMode="numeric" value={f.porta} onInput={(ev) => {
            const alvo = ev.target as HTMLInputElement;
            alvo.value = soDigitos(alvo.value);
            setF({ ...f, porta: alvo.value });
          }} />
        </Campo>
        <div class="grelha-2" role="radiogroup" aria-label="Quem se liga">
          <label class="verificar"><input type="radio" name="api-rede" checked={!f.rede} onChange={() => setF({ ...f, rede: false })} />
            <span>Só desta máquina<br /><small class="nota">Para usar com um túnel ou proxy com HTTPS nesta máquina (recomendado para a Internet).</small></span></label>
          <label class="verificar"><input type="radio" name="api-rede" checked={f.rede} onChange={() => setF({ ...f, rede: true })} />
            <span>Rede local<br /><small class="nota">Outros computadores da rede ligam-se a esta máquina pelo IP.</small></span></label>
        </div>
        {estado.erro && <p class="campo-msg erro" role="alert">{estado.erro}</p>}
        {estado.a_servir && (
          <p>Endereço da API: <code class="selecionavel" data-endereco>{endereco}</code>{" "}
            <Botao variante="fantasma" tamanho="sm" onClick={() => copiarComAviso(endereco, "Endereço copiado")}>Copiar</Botao></p>
        )}
        <p class="nota">A API fala HTTP sem cifra (os postos em rede, esses, vão cifrados): na rede local está protegida pelas chaves. Para a Internet, escolha «Só desta máquina» e publique-a através de um túnel com HTTPS (por exemplo, Cloudflare Tunnel). Não encaminhe esta porta no router.</p>
        <h3>Cloudflare Access (opcional) {estado.cf_equipa && <Distintivo tom="ok">ligado</Distintivo>}</h3>
        <p class="nota">Com a API publicada por um túnel da Cloudflare, os pedidos que chegam pela Cloudflare só passam com a autorização do Access (por exemplo, um token de serviço de cada integração), além da chave de API. Os pedidos da rede local continuam só com a chave.</p>
        <div class="grelha-2">
          <Campo rotulo="Domínio da equipa" id="api-cf-equipa" dica="Zero Trust → Definições → Domínio da equipa">
            <input id="api-cf-equipa" value={f.cf_equipa} placeholder="minhaloja.cloudflareaccess.com" onInput={(ev) => setF({ ...f, cf_equipa: (ev.target as HTMLInputElement).value })} />
          </Campo>
          <Campo rotulo="AUD da aplicação" id="api-cf-aud" dica="Application Audience (AUD) Tag da aplicação do Access">
            <input id="api-cf-aud" value={f.cf_aud} onInput={(ev) => setF({ ...f, cf_aud: (ev.target as HTMLInputElement).value })} />
          </Campo>
        </div>
        <div class="linha-botoes">
          {alterado && <Botao variante="secundario" onClick={() => setF(deEstado(estado))}>Cancelar</Botao>}
          <Botao type="submit" ocupado={!!ocupado}>Guardar</Botao>
        </div>
      </form>
    </Cartao>
  );
}
