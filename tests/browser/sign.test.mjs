// The demo page in Debian's headless Chromium against the real VTPadServer with the simulated pad:
// a whole signing over ws and over wss, retry and cancel, and a screenshot for a person to look at.
// Usage: node --test sign.test.mjs   (env: VTPAD_BIN = folder of VTPadServer, VTPAD_TEST_OUTPUT, VTPAD_SOURCE_DIR)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const binDir = process.env.VTPAD_BIN;
const sourceDir = process.env.VTPAD_SOURCE_DIR;
const outputDir = process.env.VTPAD_TEST_OUTPUT || os.tmpdir();
const pageUrl = "file://" + path.join(sourceDir, "web", "index.html");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "vtpad-browser-"));

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// One line of JSON to the simulated driver's control socket, one line back.
function control(socketPath, command) {
  return new Promise((resolve, reject) => {
    const client = net.createConnection(socketPath);
    let answer = "";
    client.setEncoding("utf8");
    client.on("connect", () => client.write(JSON.stringify(command) + "\n"));
    client.on("data", (chunk) => {
      answer += chunk;
      if (answer.includes("\n")) {
        client.end();
        const reply = JSON.parse(answer.trim());
        reply.ok ? resolve(reply) : reject(new Error("control: " + reply.error));
      }
    });
    client.on("error", reject);
  });
}

async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try { if (await check()) return; } catch { /* not yet */ }
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A server of its own in a folder of its own (the TLS files live next to the program). With
// `wacom`, the pad driver lists no pad and a simulated Wacom tablet (640 x 480) is found
// instead; its control socket opens with the page's first search.
async function startServer(name, { tls, wacom = false }) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const file of ["VTPadServer", "libVTPadLib.so", "libwgssSTU.so"]) {
    fs.copyFileSync(path.join(binDir, file), path.join(dir, file));
  }
  fs.chmodSync(path.join(dir, "VTPadServer"), 0o755);
  // Nor may a caller's pass phrase reach the certificate tool: the server could not open the key.
  const searchPath = { PATH: process.env.PATH || "/usr/bin:/bin" };
  if (tls) execFileSync(path.join(sourceDir, "scripts", "make-tls-cert"), [dir], { env: searchPath, stdio: "ignore" });
  const config = path.join(dir, "pads.json");
  const pads = wacom ? [] : [{ port: "HID", type: 11 }];
  fs.writeFileSync(config, JSON.stringify({ auto_sign: false, pads }));
  const controlSocket = path.join(dir, "control.sock");
  const runtime = path.join(dir, "runtime");
  fs.mkdirSync(runtime);
  const port = await freePort();
  // Every folder where the server looks for configuration is the test's own: the machine's
  // PadConfig.ini (PROGRAMDATA) or hosts file (WINDIR) would steer its searches otherwise. Of the
  // caller's environment it gets the search path alone: a caller's pad configuration or control
  // socket would steer it too.
  const env = { ...searchPath, VTPADSIM_CONFIG: config, XDG_RUNTIME_DIR: runtime,
                XDG_CONFIG_HOME: path.join(dir, "config"), HOME: dir, APPDATA: path.join(dir, "AppData"),
                PROGRAMDATA: path.join(dir, "ProgramData"), WINDIR: path.join(dir, "Windows"),
                VTPAD_REGISTRY_DIR: path.join(dir, "registry") };
  if (wacom) {
    Object.assign(env, { WGSSSIM_TABLETS: "161", WGSSSIM_CONTROL: controlSocket });
    // The tablet's SignData and image are made by the signature library, found in the registry.
    execFileSync(path.join(binDir, "regsvr"), [path.join(binDir, "libvantoSignatureComUtils.so")],
                 { env, stdio: "ignore" });
  } else {
    env.VTPADSIM_CONTROL = controlSocket;
  }
  const child = spawn(path.join(dir, "VTPadServer"), ["127.0.0.1", String(port)], {
    cwd: dir,
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => { output += d; });
  child.stderr.on("data", (d) => { output += d; });
  try {
    await waitFor(() => new Promise((resolve) => {
      const probe = net.createConnection(port, "127.0.0.1");
      probe.on("connect", () => { probe.destroy(); resolve(true); });
      probe.on("error", () => resolve(false));
    }), "VTPadServer to listen");
    if (!wacom) await waitFor(() => fs.existsSync(controlSocket), "the pad control socket");
  } catch (e) {
    child.kill("SIGKILL");
    throw new Error(e.message + "; VTPadServer said:\n" + output);
  }
  const spki = tls ? execFileSync("sh", ["-c",
    `openssl x509 -in '${path.join(dir, "server.pem")}' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64`])
    .toString().trim() : null;
  return { child, port, controlSocket, spki, output: () => output,
           url: (tls ? "wss" : "ws") + "://127.0.0.1:" + port };
}

async function stopServer(server) {
  if (!server || server.child.exitCode !== null) return;
  const exited = new Promise((resolve) => server.child.once("exit", resolve));
  server.child.kill("SIGTERM");
  await exited;
}

// A signature-like stroke in display pixels: x, y, pressure, time.
function stroke(x0, y0, count) {
  const points = [];
  for (let i = 0; i < count; i++) {
    points.push([x0 + i * 4, y0 + 30 * Math.sin(i / 4), 400, i * 4]);
  }
  points.push([x0 + count * 4, y0, 0, count * 4]);
  return points;
}

let browser;
const servers = [];

before(async () => {
  const spkiList = [];
  servers.push(await startServer("ws", { tls: false }));
  servers.push(await startServer("wss", { tls: true }));
  servers.push(await startServer("wacom", { tls: false, wacom: true }));
  spkiList.push(servers[1].spki);
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--ignore-certificate-errors-spki-list=" + spkiList.join(",")],
  });
});

after(async () => {
  if (browser) await browser.close();
  for (const server of servers) await stopServer(server);
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(server) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const secure = server.url.startsWith("wss") ? "1" : "0";
  await page.goto(pageUrl + "?server=" + encodeURIComponent(server.url) + "&secure=" + secure);
  await page.click("#connectBtn");
  await page.waitForFunction(() => document.getElementById("interfaceVersion").textContent === "3.1.0.0");
  await page.click("#searchBtn");
  await page.waitForFunction(() => document.getElementById("padSelect").options.length > 0);
  await page.click("#openBtn");
  await page.waitForFunction(() => !document.getElementById("closeBtn").disabled);
  return { context, page };
}

async function startAndDraw(page, server, count) {
  await page.click("#startBtn");
  await page.waitForFunction(() => !document.getElementById("confirmBtn").disabled);
  await control(server.controlSocket, { cmd: "pen", points: stroke(120, 260, count) });
  await page.waitForFunction((n) => window.demo.points >= n, count + 1);
}

// After a confirm: the page shows the size of the SignData and the signature image.
async function assertSignatureShown(page) {
  await page.waitForFunction(() => document.getElementById("certSubject").textContent !== "-", null, { timeout: 15000 });
  const size = parseInt(await page.textContent("#signDataSize"), 10);
  assert.ok(size > 16, "SignData arrived (" + size + " bytes)");
  const image = await page.evaluate(async () => {
    const img = document.getElementById("signImage");
    await img.decode();
    return { width: img.naturalWidth, height: img.naturalHeight };
  });
  assert.ok(image.width > 0 && image.height > 0, "the signature image decodes");
}

async function signEndToEnd(server, screenshotName, { padButton }) {
  const { context, page } = await openPage(server);
  assert.match(await page.textContent("#serverVersion"), /^3\.1\.0\.0$/);

  // Retry clears what was drawn; the second attempt is confirmed.
  await startAndDraw(page, server, 40);
  await page.click("#retryBtn");
  await page.waitForFunction(() => window.demo.points === 0);
  await control(server.controlSocket, { cmd: "pen", points: stroke(100, 250, 90) });
  await page.waitForFunction(() => window.demo.points >= 91);
  const pixels = await page.evaluate(() => {
    const canvas = document.getElementById("padCanvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked++;
    return inked;
  });
  assert.ok(pixels > 200, "the live canvas shows the stroke (" + pixels + " inked pixels)");

  if (padButton) {
    // The pad's own OK button (right third of the title bar): the page answers its event with a confirm.
    await control(server.controlSocket, { cmd: "press", x: 535, y: 26 });
  } else {
    await page.click("#confirmBtn");
  }
  await assertSignatureShown(page);
  assert.match(await page.textContent("#certSubject"), /=/);
  assert.doesNotMatch(await page.getAttribute("#status", "class"), /error/);
  await page.screenshot({ path: path.join(outputDir, screenshotName), fullPage: true });

  // Cancel: nothing stays on the canvas and no signature is fetched.
  await startAndDraw(page, server, 20);
  await page.click("#cancelBtn");
  await page.waitForFunction(() => window.demo.points === 0 && document.getElementById("status").textContent.includes("cancelled"));

  await page.click("#closeBtn");
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("closed"));
  await context.close();
}

test("a page signs end to end over ws", async () => {
  await signEndToEnd(servers[0], "browser-sign-ws.png", { padButton: true });
});

test("a page signs end to end over wss", async () => {
  await signEndToEnd(servers[1], "browser-sign-wss.png", { padButton: false });
});

test("a page signs on a simulated Wacom tablet", async () => {
  const server = servers[2];
  const { context, page } = await openPage(server);
  assert.match(await page.textContent("#padDisplay"), /^640 × 480 pixels$/);
  await startAndDraw(page, server, 60);
  // The OK button is the left one of the three along the bottom of the tablet's screen.
  await control(server.controlSocket, { cmd: "press", x: 100, y: 445 });
  await assertSignatureShown(page);
  assert.doesNotMatch(await page.getAttribute("#status", "class"), /error/);
  await page.screenshot({ path: path.join(outputDir, "browser-sign-wacom.png"), fullPage: true });
  await page.click("#closeBtn");
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("closed"));
  await context.close();
});

test("the page tells the person when no server answers", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const port = await freePort();
  await page.goto(pageUrl + "?server=" + encodeURIComponent("ws://127.0.0.1:" + port));
  await page.click("#connectBtn");
  await page.waitForFunction(() => document.getElementById("status").className === "error");
  assert.match(await page.textContent("#status"), /No server answers/);
  await context.close();
});
