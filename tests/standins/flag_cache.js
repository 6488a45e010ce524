// The Local Storage that the Codex app leaves behind: a LevelDB, written from its file formats.

import * as fs from "node:fs";
import { join } from "node:path";

function crc32c(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (crc & 1 ? 0x82f63b78 : 0);
  }
  return ~crc;
}

// A log of one whole record, which must fit a block of 32 KiB.
function logOf(...parts) {
  const record = Buffer.concat([[1], ...parts].map((part) => Buffer.from(part)));
  const head = Buffer.alloc(6);
  const crc = crc32c(record);
  head.writeInt32LE((((crc >>> 15) | (crc << 17)) + 0xa282ead8) | 0);
  head.writeUInt16LE(record.length - 1, 4);
  return Buffer.concat([head, record]);
}

const varint = (n) => (n < 128 ? [n] : [(n & 127) | 128, ...varint(n >> 7)]);
const sized = (text) => [...varint(text.length), ...Buffer.from(text, "latin1")];

/** Writes a database whose one item is a flag cache with `enable_i18n` off. */
export function writeFlagCache(directory) {
  const data = JSON.stringify({ layer_configs: { 1234: { value: { enable_i18n: false } } } });
  const key = "_app://-\0\x01statsig.cached.evaluations.1";
  const value = `\x01${JSON.stringify({ source: "Network", data })}`;
  // The comparator; then the log's number, the next file's, and the last sequence number.
  const manifest = logOf([1], sized("leveldb.BytewiseComparator"), [2, 3, 3, 4, 4, 0]);
  // The batch's sequence number and its count; then one put.
  const batch = logOf([1, 0, 0, 0, 0, 0, 0, 0], [1, 0, 0, 0], [1], sized(key), sized(value));

  fs.mkdirSync(directory, { recursive: true });
  fs.writeFileSync(join(directory, "MANIFEST-000002"), manifest);
  fs.writeFileSync(join(directory, "000003.log"), batch);
  fs.writeFileSync(join(directory, "CURRENT"), "MANIFEST-000002\n");
}

/** The value of `enable_i18n` that was written last, which LevelDB keeps in its plain log. */
export function lastWrittenFlag(directory) {
  const log = fs.readdirSync(directory).find((name) => name.endsWith(".log"));
  const flags = fs.readFileSync(join(directory, log), "latin1").matchAll(/enable_i18n\\":(\w+)/g);
  return JSON.parse([...flags].at(-1)?.[1] ?? "null");
}
