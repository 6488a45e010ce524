// Writes ZIP archives, whatever their names say.

import { gzipSync } from "node:zlib";

/** Little-endian fields from pairs of a width in bytes and a value. */
const fields = (...pairs) =>
  Buffer.concat(
    pairs.map(([width, value]) => {
      const field = Buffer.alloc(width);
      field.writeUIntLE(value, 0, width);
      return field;
    }),
  );

/** `files` holds the content of each name. One that starts with "#!" is executable. */
export function zip(files, comment = "") {
  const entries = [];
  const directory = [];
  let offset = 0;
  for (const [text, content] of Object.entries(files)) {
    const [name, bytes] = [Buffer.from(text), Buffer.from(content)];
    // A gzip stream is a head, the deflated bytes, their checksum and their length.
    const gzip = gzipSync(bytes);
    const packed = gzip.subarray(10, -8);
    const description = Buffer.concat([
      fields([2, 20], [2, 0x800], [2, 8], [2, 0], [2, 0x21]),
      gzip.subarray(-8, -4),
      fields([4, packed.length], [4, bytes.length], [2, name.length], [2, 0]),
    ]);
    const mode = bytes.toString("latin1", 0, 2) === "#!" ? 0o100755 : 0o100644;
    const location = fields([6, 0], [2, 0], [2, mode], [4, offset]);
    directory.push(fields([4, 0x02014b50], [2, 0x314]), description, location, name);
    entries.push(Buffer.concat([fields([4, 0x04034b50]), description, name, packed]));
    offset += entries.at(-1).length;
  }
  const listing = Buffer.concat(directory);
  const counts = fields([4, 0x06054b50], [4, 0], [2, entries.length], [2, entries.length]);
  const end = fields([4, listing.length], [4, offset], [2, comment.length]);
  return Buffer.concat([...entries, listing, counts, end, Buffer.from(comment)]);
}
