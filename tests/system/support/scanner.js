import { execFileSync } from "node:child_process";

/** What a real scanner reads in one of the application's QR pictures. */
export function scanQr(home, svg) {
  const scale = 4;
  const size = Number(svg.match(/viewBox="0 0 (\d+)/)[1]) * scale;
  const pixels = Buffer.alloc(size * size, 255);
  for (const [, x, y] of svg.matchAll(/M(\d+) (\d+)h1v1h-1z/g)) {
    for (let row = y * scale; row < y * scale + scale; row++) {
      pixels.fill(0, row * size + x * scale, row * size + x * scale + scale);
    }
  }
  home.write("code.pgm", Buffer.concat([Buffer.from(`P5 ${size} ${size} 255\n`), pixels]));
  const options = { encoding: "utf8", stdio: "pipe" };
  return execFileSync("zbarimg", ["--quiet", "--raw", home.path("code.pgm")], options).trim();
}
