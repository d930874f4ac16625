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
