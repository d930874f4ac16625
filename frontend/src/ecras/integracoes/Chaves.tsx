// "Chaves de acesso": the keys, the key dialog, the secret shown once, renew and revoke.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { type ChaveEditada, apiChaveCriar, apiChaveGuardar, apiChaveRenovar, apiChaveRevogar } from "../../chamadas/integracoes";
import { invalidar } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Confirmacao, Dialogo } from "../../ui/dialogo";
import { Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { data, dataHora } from "../../util/formatos";
import { MODELOS, type UtilizadorApi, avisoSemEfeito, chaveNova, semEfeito, soDigitos } from "./chaves";
import { copiarComAviso } from "./copiar";

const ESTADOS: Record<string, [string, "ok" | "neutro" | "destaque" | "perigo"]> = {
  ACTIVA: ["Activa", "ok"], INACTIVA: ["Desactivada", "neutro"], EXPIRADA: ["Expirada", "destaque"], REVOGADA: ["Revogada", "perigo"],
};

export default function Chaves({ estado, mudou }: { estado: any; mudou: () => void }) {
  const [editar, setEditar] = useState<ChaveEditada | null>(null);
  const [segredo, setSegredo] = useState<{ nome: string; chave: string } | null>(null);
  const [revogar, setRevogar] = useState<any>(null);
  const [renovando, correrRenovar] = useAccao();
  const chaves: any[] = estado.chaves ?? [];
  const refazer = () => { mudou(); invalidar(["api.pedidos"]); };
  const nova = () => setEditar(chaveNova(estado.utilizadores ?? []));
  const renovar = (k: any) => correrRenovar(String(k.id), async () => {
    const r = await enviar<{ chave: string }>(apiChaveRenovar(k.id));
    setSegredo({ nome: k.nome, chave: r.chave });
    refazer();
  });
  return (
    <Cartao>
      <div class="linha-botoes" style={{ justifyContent: "space-between", marginTop: 0, alignItems: "center" }}>
        <div><h2>Chaves de acesso</h2><p class="nota">Cada chave age em nome de um utilizador, com as permissões escolhidas para ela.</p></div>
        <Botao onClick={nova}>Nova chave</Botao>
      </div>
      {!chaves.length ? (
        <EstadoVazio titulo="Ainda não há chaves" texto="Crie uma chave para cada sistema que se liga ao Mercalo (loja online, contabilidade…). Assim pode revogar uma sem afectar as outras."
          accao={<Botao onClick={nova}>Nova chave</Botao>} />
      ) : (
        <div class="tabela-larga">
          <table class="tabela compacta">
            <thead><tr><th>Nome</th><th>Chave</th><th>Age como</th><th>Posto</th><th>Permissões</th><th>Último uso</th><th class="num">Pedidos</th><th class="num">Docs.</th><th>Estado</th><th /></tr></thead>
            <tbody>
              {chaves.map((k) => {
                const revogada = k.estado === "REVOGADA";
                const [rotulo, tom] = ESTADOS[k.estado] ?? [k.estado, "neutro"];
                return (
                  <tr key={k.id} class={revogada ? "esbatida" : ""} data-chave={k.nome}>
                    <td>{k.nome}{k.ips && <><br /><small class="nota">IPs: {k.ips}</small></>}</td>
                    <td><code>{k.prefixo}…</code></td>
                    <td>{k.utilizador}{!k.utilizador_ativo && <><br /><small class="texto-perigo">utilizador inactivo</small></>}</td>
                    <td>{k.posto || "Posto#1"}</td>
                    <td><span title={(k.permissoes ?? []).join(", ")}>{(k.permissoes ?? []).length}</span>
                      {!revogada && k.sem_efeito?.length > 0 && <><br /><small class="texto-perigo" title={`O utilizador não tem: ${k.sem_efeito.join(", ")}`}>{k.sem_efeito.length} sem efeito</small></>}</td>
                    <td>{k.ultimo_uso ? dataHora(k.ultimo_uso.replace(" ", "T")) : "—"}{k.ultimo_ip && <><br /><small class="nota">{k.ultimo_ip}</small></>}</td>
                    <td class="num">{k.pedidos ?? 0}</td>
                    <td class="num">{k.documentos ?? 0}</td>
                    <td><Distintivo tom={tom}>{rotulo}</Distintivo>{k.expira_em && !revogada && <><br /><small class="nota">até {data(k.expira_em)}</small></>}</td>
                    <td class="accoes">{!revogada && <>
                      <Botao variante="fantasma" tamanho="sm" title="Nome, utilizador, posto, permissões, IPs, limite e validade"
                        onClick={() => setEditar({ id: k.id, nome: k.nome, utilizador_id: k.utilizador_id, posto_id: k.posto_id ?? null, permissoes: k.permissoes ?? [],
                          ips: k.ips ?? "", limite_minuto: k.limite_minuto ?? 0, expira_em: k.expira_em ?? "", ativa: !!k.ativa })}>Editar</Botao>
                      <Botao variante="fantasma" tamanho="sm" title="Gera um segredo novo; o antigo deixa logo de funcionar" ocupado={renovando === String(k.id)} onClick={() => renovar(k)}>Renovar</Botao>
                      <Botao variante="fantasma" tamanho="sm" title="Revogar de vez" onClick={() => setRevogar(k)}>Revogar</Botao>
                    </>}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {editar && <DialogoChave chave={editar} estado={estado} fechar={() => setEditar(null)}
        criada={(nome, chave) => { setEditar(null); setSegredo({ nome, chave }); refazer(); }}
        guardada={() => { setEditar(null); refazer(); }} />}
      {segredo && (
        <Dialogo titulo={`Chave «${segredo.nome}»`} fechar={() => setSegredo(null)}>
          <p>Copie a chave e guarde-a no sistema que se vai ligar. Só é mostrada agora: o Mercalo guarda apenas uma impressão dela. Se a perder, use «Renovar segredo».</p>
          <p class="senha-provisoria" style={{ fontSize: "1rem", overflowWrap: "anywhere" }} data-segredo>{segredo.chave}</p>
          <p class="nota">Envie-a em cada pedido no cabeçalho Authorization: Bearer {segredo.chave.slice(0, 11)}…</p>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => copiarComAviso(segredo.chave, "Chave copiada")}>Copiar</Botao>
            <Botao onClick={() => setSegredo(null)}>Já guardei a chave</Botao>
          </div>
        </Dialogo>
      )}
      {revogar && <Confirmacao titulo="Revogar a chave?" confirmar="Revogar" fechar={() => setRevogar(null)}
        texto={`A chave ${revogar.nome} (${revogar.prefixo}…) deixa de funcionar já e não pode ser reactivada. O sistema que a usa fica sem acesso até receber uma chave nova.`}
        accao={async () => {
          try {
            await enviar(apiChaveRevogar(revogar.id));
            mostrarToast(`A chave «${revogar.nome}» foi revogada.`);
            refazer();
          } catch (e) {
            toastErro(e);
          }
        }} />}
    </Cartao>
  );
}

function DialogoChave(props: { chave: ChaveEditada; estado: any; fechar: () => void; criada: (nome: string, chave: string) => void; guardada: () => void }) {
  const [k, setK] = useState(props.chave);
  const [ocupado, correr] = useAccao();
  const utilizadores: UtilizadorApi[] = props.estado.utilizadores ?? [];
  const postos: any[] = props.estado.postos ?? [];
  const catalogo: { id: string; descricao: string; grupo: string }[] = props.estado.permissoes ?? [];
  const u = utilizadores.find((x) => x.id === k.utilizador_id);
  const faltam = semEfeito(k.permissoes, u);
  const grupos = [...new Set(catalogo.map((p) => p.grupo))];
  const muda = (m: Partial<ChaveEditada>) => setK({ ...k, ...m });
  const guardar = () => correr("guardar", async () => {
    if (k.id) {
      await enviar(apiChaveGuardar(k));
      mostrarToast("Chave guardada.");
      props.guardada();
    } else {
      const r = await enviar<{ chave: string }>(apiChaveCriar(k));
      props.criada(k.nome, r.chave);
    }
  });
  return (
    <Dialogo titulo={k.id ? `Chave «${props.chave.nome}»` : "Nova chave de API"} fechar={props.fechar} largura={860} guardar={guardar}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <div class="grelha-2">
          <Campo rotulo="Nome" id="ch-nome" dica="O sistema que se liga (ex.: Loja online, Contabilidade)">
            <input id="ch-nome" autoFocus value={k.nome} onInput={(e) => muda({ nome: (e.target as HTMLInputElement).value })} />
          </Campo>
          <Campo rotulo="Age em nome de" id="ch-ut" dica="Os documentos ficam com este operador. Use um utilizador próprio para a integração.">
            <select id="ch-ut" value={k.utilizador_id} onChange={(e) => muda({ utilizador_id: Number((e.target as HTMLSelectElement).value) })}>
              {utilizadores.map((x) => <option value={x.id}>{x.nome} ({x.login})</option>)}
            </select>
          </Campo>
          <Campo rotulo="Posto" id="ch-posto" dica="Série e armazém dos documentos emitidos pela chave">
            <select id="ch-posto" value={k.posto_id ?? ""} onChange={(e) => { const v = (e.target as HTMLSelectElement).value; muda({ posto_id: v ? Number(v) : null }); }}>
              <option value="">Posto#1 (por omissão)</option>
              {postos.map((p) => <option value={p.id}>{p.descricao}{p.serie_prefixo ? ` — série ${p.serie_prefixo}` : ""}</option>)}
            </select>
          </Campo>
          <Campo rotulo="Pedidos por minuto" id="ch-limite" dica="0 = sem limite">
            <input id="ch-limite" inputMode="numeric" value={String(k.limite_minuto)} onInput={(e) => {
              const alvo = e.target as HTMLInputElement;
              alvo.value = soDigitos(alvo.value);
              muda({ limite_minuto: Number(alvo.value) || 0 });
            }} />
          </Campo>
          <Campo rotulo="Válida até" id="ch-expira" dica="Vazio = sem validade">
            <CampoData id="ch-expira" value={k.expira_em} onChange={(e) => muda({ expira_em: e.target.value })} />
          </Campo>
          <Campo rotulo="IPs permitidos" id="ch-ips" dica="Vazio = qualquer. Ex.: 192.168.1.20, 10.0.0.0/8">
            <input id="ch-ips" value={k.ips} placeholder="qualquer endereço" onInput={(e) => muda({ ips: (e.target as HTMLInputElement).value })} />
          </Campo>
        </div>
        <h3>Permissões</h3>
        <p>Modelos:{" "}{MODELOS.map(([nome, lista]) => <><Botao variante="secundario" tamanho="sm" onClick={() => muda({ permissoes: [...lista] })}>{nome}</Botao>{" "}</>)}</p>
        <div class="grelha-permissoes">
          {grupos.map((g) => (
            <fieldset class="grupo" aria-label={g}>
              <strong>{g}</strong>
              {catalogo.filter((p) => p.grupo === g).map((p) => (
                <label class="verificar" style={faltam.includes(p.id) ? { color: "var(--destaque-tinta)" } : undefined}>
                  <input type="checkbox" name="permissao" value={p.id} checked={k.permissoes.includes(p.id)}
                    onChange={() => muda({ permissoes: k.permissoes.includes(p.id) ? k.permissoes.filter((x) => x !== p.id) : [...k.permissoes, p.id] })} />
                  <span>{p.descricao}</span>
                </label>
              ))}
            </fieldset>
          ))}
        </div>
        {avisoSemEfeito(k.permissoes, u) && <p class="campo-msg aviso">{avisoSemEfeito(k.permissoes, u)}</p>}
        {k.id && (
          <label class="verificar"><input type="checkbox" checked={k.ativa} onChange={(e) => muda({ ativa: (e.target as HTMLInputElement).checked })} />
            <span>Chave activa (desmarque para suspender sem revogar)</span></label>
        )}
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={!!ocupado}>{k.id ? "Guardar" : "Criar chave"}</Botao>
        </div>
      </form>
    </Dialogo>
  );
}
