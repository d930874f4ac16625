import { describe, expect, it } from "vitest";
import { barrasCode128, valoresCode128 } from "../src/impressao/code128";

describe("Code 128", () => {
  it("13 digits start in set C with six pairs, then switch to B for the last", () => {
    const v = valoresCode128("5601234567890");
    expect(v.slice(0, 7)).toEqual([105, 56, 1, 23, 45, 67, 89]);
    expect(v.slice(7, 9)).toEqual([100, "0".charCodeAt(0) - 32]);
  });
  it("ABC123456 switches to C before 123456; ABC12345 stays in B", () => {
    expect(valoresCode128("ABC123456")).toEqual([104, 33, 34, 35, 99, 12, 34, 56, (104 + 33 + 34 * 2 + 35 * 3 + 99 * 4 + 12 * 5 + 34 * 6 + 56 * 7) % 103]);
    expect(valoresCode128("ABC12345").slice(0, -1)).toEqual([104, 33, 34, 35, 17, 18, 19, 20, 21]);
  });
  it("drops characters outside space..~ and gives no bars for nothing", () => {
    expect(barrasCode128("\u00e7\n").barras).toEqual([]);
    // Each value is 11 modules, the stop 13, quiet zones 10 each.
    expect(barrasCode128("AB").largura).toBe(10 + 11 * 4 + 13 + 10);
  });
});
