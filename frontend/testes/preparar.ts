// Node 18 keeps the Web Crypto API off the global object (browsers and newer
// Node put it there); the channel's tests use it as the page does.
import { webcrypto } from "node:crypto";

if (typeof globalThis.crypto === "undefined") {
  Object.defineProperty(globalThis, "crypto", { value: webcrypto, configurable: true });
}
