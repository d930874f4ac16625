/** "<browser> · <system>" from the user-agent text. */
export function descricaoAparelho(ua: string, pontosToque = 0): string {
  const browser = ua.includes("Edg/")
    ? "Edge"
    : ua.includes("SamsungBrowser")
      ? "Samsung Internet"
      : ua.includes("Firefox/")
        ? "Firefox"
        : ua.includes("Chrome/")
          ? "Chrome"
          : ua.includes("Safari/")
            ? "Safari"
            : "browser";
  const u = ua.toLowerCase();
  const sistema = u.includes("android")
    ? "Android"
    : u.includes("ipad") || (u.includes("macintosh") && pontosToque > 1)
      ? "iPad"
      : u.includes("iphone")
        ? "iPhone"
        : u.includes("windows")
          ? "Windows"
          : u.includes("mac os x")
            ? "Mac"
            : u.includes("linux")
              ? "Linux"
              : "browser";
  return `${browser} · ${sistema}`;
}
