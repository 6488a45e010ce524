// An X input method server that runs, as far as a client can tell before it connects: it holds the
// selection "@server=NAME" on the display, and lists it in the root window's XIM_SERVERS. It speaks
// the X protocol itself, on the display's socket. Each client that starts to connect asks it for
// its locales first; it notes that, and refuses, so that the client goes on without it.

import { connect } from "node:net";

const pad = (length) => (4 - (length % 4)) % 4;
const ATOM = 4;
const INPUT_ONLY = 2;
const APPEND = 2;
const SELECTION_REQUEST = 30;
const SELECTION_NOTIFY = 31;

class Connection {
  #socket;
  #received = Buffer.alloc(0);
  #waiting = [];
  #replies = [];
  onEvent = () => {};

  static async open(display) {
    const connection = new Connection();
    connection.#socket = connect(`/tmp/.X11-unix/X${display.replace(/^:/, "")}`);
    connection.#socket.on("data", (data) => connection.#receive(data));
    const setup = Buffer.alloc(12);
    setup.write("l", 0);
    setup.writeUInt16LE(11, 2);
    connection.#socket.write(setup);
    const head = await connection.#read(8);
    if (head[0] !== 1) throw new Error("the display refused the connection");
    const body = await connection.#read(head.readUInt16LE(6) * 4);
    connection.idBase = body.readUInt32LE(4);
    const vendor = body.readUInt16LE(16);
    connection.root = body.readUInt32LE(32 + vendor + pad(vendor) + 8 * body[21]);
    connection.#socket.on("data", () => connection.#dispatch());
    return connection;
  }

  #receive(data) {
    this.#received = Buffer.concat([this.#received, data]);
    for (const wait of this.#waiting.splice(0)) wait();
  }

  async #read(length) {
    while (this.#received.length < length) {
      await new Promise((resolve) => this.#waiting.push(resolve));
    }
    const taken = this.#received.subarray(0, length);
    this.#received = this.#received.subarray(length);
    return taken;
  }

  // Replies, in the order of their requests, and events.
  #dispatch() {
    while (this.#received.length >= 32) {
      const extra = this.#received[0] === 1 ? this.#received.readUInt32LE(4) * 4 : 0;
      if (this.#received.length < 32 + extra) return;
      const message = this.#received.subarray(0, 32 + extra);
      this.#received = this.#received.subarray(32 + extra);
      if (message[0] === 0) throw new Error(`X error ${message[1]}`);
      if (message[0] === 1) this.#replies.shift()(message);
      else this.onEvent(message);
    }
  }

  send(opcode, data, byte = 0, reply = false) {
    const request = Buffer.alloc(4 + data.length + pad(data.length));
    request[0] = opcode;
    request[1] = byte;
    request.writeUInt16LE(request.length / 4, 2);
    data.copy(request, 4);
    this.#socket.write(request);
    return reply ? new Promise((resolve) => this.#replies.push(resolve)) : null;
  }

  async atom(name) {
    const data = Buffer.alloc(4 + name.length);
    data.writeUInt16LE(name.length, 0);
    data.write(name, 4, "latin1");
    return (await this.send(16, data, 0, true)).readUInt32LE(8);
  }

  close() {
    this.#socket.destroy();
  }
}

const words = (...values) => {
  const data = Buffer.alloc(4 * values.length);
  for (const [i, value] of values.entries()) data.writeUInt32LE(value, 4 * i);
  return data;
};

/** Starts the server `name` on `display`. `asked` counts the clients that began to connect. */
export async function startInputMethod(display, name) {
  const x = await Connection.open(display);
  const server = await x.atom(`@server=${name}`);
  const locales = await x.atom("LOCALES");
  const window = x.idBase + 1;
  // A window of 1x1 at 0,0 owns the selection.
  const geometry = Buffer.alloc(8);
  geometry.writeUInt16LE(1, 4);
  geometry.writeUInt16LE(1, 6);
  x.send(1, Buffer.concat([words(window, x.root), geometry, words(INPUT_ONLY << 16, 0, 0)]));
  x.send(22, words(window, server, 0));
  const property = await x.atom("XIM_SERVERS");
  x.send(18, words(x.root, property, ATOM, 32, 1, server), APPEND);
  // A reply comes after the server has done all that was asked before it.
  await x.atom("XIM_SERVERS");

  const standIn = {
    asked: 0,
    close: () => x.close(),
  };
  x.onEvent = (event) => {
    if ((event[0] & 0x7f) !== SELECTION_REQUEST) return;
    const [time, , requestor, selection, target] = [4, 8, 12, 16, 20].map((at) =>
      event.readUInt32LE(at),
    );
    if (selection === server && target === locales) standIn.asked++;
    // SendEvent of a SelectionNotify without a property: the conversion failed.
    const notify = Buffer.alloc(32);
    notify[0] = SELECTION_NOTIFY;
    words(time, requestor, selection, target, 0).copy(notify, 4);
    x.send(25, Buffer.concat([words(requestor, 0), notify]));
  };
  return standIn;
}
