// The API's address as the screen shows it and the examples use it.

export type EstadoApi = { rede?: boolean; porta?: number; a_servir?: number | null; enderecos?: string[] };

/** "http://<host>:<port>/api/v1": the first local address on the network (IPv6 in brackets), else 127.0.0.1. */
export function enderecoApi(e: EstadoApi): string {
  let host = "127.0.0.1";
  if (e.rede) {
    host = e.enderecos?.[0] || "IP-DESTA-MÁQUINA";
    if (host.includes(":") && !host.startsWith("[")) host = `[${host}]`;
  }
  return `http://${host}:${e.a_servir ?? e.porta}/api/v1`;
}

/** The copyable curl command lines of "Como ligar", built on the API's address. */
export function exemplos(base: string): [string, string][] {
  const chave = `-H "Authorization: Bearer mc_…"`;
  return [
    ["Confirmar a chave", `curl ${chave} ${base}`],
    ["Artigos alterados desde uma data (sincronizar a loja online)", `curl ${chave} "${base}/artigos?alterado_desde=2026-11-01&limite=500"`],
    ["Emitir uma Factura/Recibo (a mesma Idempotency-Key nunca emite duas vezes)",
      `curl -X POST ${chave} -H "Content-Type: application/json" -H "Idempotency-Key: encomenda-1001" ${base}/documentos -d '{"tipo":"FR","referencia":"ENC-1001","linhas":[{"referencia":"ARZ5","quantidade":2}],"pagamentos":[{"modo":"TB","valor":228000}]}'`],
    ["SAF-T de um mês (contabilidade)", `curl ${chave} "${base}/saft?de=2026-10-01&ate=2026-10-31" -o saft.xml`],
  ];
}
