// The SQL text benchmark's peers, timed inside this process once loaded and
// warmed up: node peers.cjs parse|format FILE LANGUAGE RUNS prints the best
// time in seconds and the statement count (parse) or output length (format).
const fs = require('fs');

const [mode, file, language, runs] = process.argv.slice(2);
const text = fs.readFileSync(file, 'utf8');

async function main() {
  let once;
  if (mode === 'parse') {
    const pg = require('libpg-query');
    await pg.loadModule();
    once = () => pg.parseSync(text).stmts.length;
  } else {
    const { format } = require('sql-formatter');
    once = () => format(text, { language }).length;
  }
  once();
  let best = Infinity;
  let n = 0;
  for (let i = 0; i < Number(runs); ++i) {
    const t0 = process.hrtime.bigint();
    n = once();
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  process.stdout.write(`${best} ${n}\n`);
}

main().catch((e) => {
  process.stderr.write(`${String(e).slice(0, 300)}\n`);
  process.exit(1);
});
