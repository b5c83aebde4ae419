// A minimal DevTools-protocol client over one WebSocket (node 20 has none
// built in): enough to open, attach to and detach from a Chromium page, so
// a bench can let the page load with no client attached at all.
import crypto from 'node:crypto';
import http from 'node:http';

/** Connects to a `ws://` DevTools endpoint; resolves with { send(method, params, sessionId), close() }. */
export function connectCdp(wsUrl) {
  const url = new URL(wsUrl);
  const key = crypto.randomBytes(16).toString('base64');
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, path: url.pathname, headers: {
      Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Key': key, 'Sec-WebSocket-Version': '13',
    } });
    req.once('error', reject);
    req.once('response', (res) => reject(new Error(`the DevTools endpoint answered ${res.statusCode} instead of a WebSocket`)));
    req.once('upgrade', (res, socket) => {
      let buffer = Buffer.alloc(0);
      let nextId = 1;
      const pending = new Map();
      // A browser that went away answers nothing more: its calls fail.
      socket.once('close', () => {
        for (const waiter of pending.values()) waiter.reject(new Error(`${waiter.method}: the browser closed the connection`));
        pending.clear();
      });
      socket.on('data', (chunk) => {
        buffer = Buffer.concat([buffer, chunk]);
        for (;;) {
          if (buffer.length < 2) return;
          let length = buffer[1] & 0x7f;
          let offset = 2;
          if (length === 126) { if (buffer.length < 4) return; length = buffer.readUInt16BE(2); offset = 4; }
          else if (length === 127) { if (buffer.length < 10) return; length = Number(buffer.readBigUInt64BE(2)); offset = 10; }
          if (buffer.length < offset + length) return;
          const opcode = buffer[0] & 0x0f;
          const payload = buffer.subarray(offset, offset + length);
          buffer = buffer.subarray(offset + length);
          if (opcode !== 1) continue; // DevTools sends whole text frames
          const message = JSON.parse(payload.toString('utf8'));
          const waiter = message.id && pending.get(message.id);
          if (!waiter) continue;
          pending.delete(message.id);
          if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
          else waiter.resolve(message.result);
        }
      });
      const frame = (text) => {
        const data = Buffer.from(text, 'utf8');
        const mask = crypto.randomBytes(4);
        const head = data.length < 126 ? Buffer.from([0x81, 0x80 | data.length])
          : data.length < 65536 ? Buffer.from([0x81, 0x80 | 126, data.length >> 8, data.length & 0xff])
            : Buffer.concat([Buffer.from([0x81, 0x80 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(data.length)); return b; })()]);
        for (let i = 0; i < data.length; i++) data[i] ^= mask[i & 3];
        socket.write(Buffer.concat([head, mask, data]));
      };
      resolve({
        send(method, params = {}, sessionId) {
          const id = nextId++;
          return new Promise((res2, rej2) => {
            pending.set(id, { resolve: res2, reject: rej2, method });
            frame(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }));
          });
        },
        close() { socket.destroy(); },
      });
    });
    req.end();
  });
}
