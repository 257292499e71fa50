// Holds our Fluent engine against the reference Fluent packages:
//   - every locale resource and every parser fixture: the message, term and attribute ids in order,
//     where Junk stands, and the number of errors (@fluent/syntax);
//   - every message and attribute of each locale bundle, and of the formatting fixture in each of
//     the game's languages: the formatted text with several fixed argument sets (@fluent/bundle);
//   - language negotiation for a table of requests against the game's languages (@fluent/langneg).
//
//   node tools/fluent_reference/check.mjs <fluent_dump program> <repository root>
//
// The packages are installed by tools/install-deps into tools/fluent_reference/node_modules (not
// committed). Without them this check reports itself skipped (exit status 77).

import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync, mkdtempSync } from "node:fs";
import { join, relative } from "node:path";
import { tmpdir } from "node:os";

let syntaxPackage, bundlePackage, langnegPackage;
try {
  syntaxPackage = await import("@fluent/syntax");
  bundlePackage = await import("@fluent/bundle");
  langnegPackage = await import("@fluent/langneg");
} catch (error) {
  console.log(`fluent reference: packages missing (${error.code ?? error.message}); run tools/install-deps`);
  process.exit(77);
}
const { FluentParser } = syntaxPackage;
const { FluentBundle, FluentResource } = bundlePackage;
const { negotiateLanguages } = langnegPackage;

const [dump, root] = process.argv.slice(2);
if (!dump || !root) {
  console.error("usage: node check.mjs <fluent_dump> <repository root>");
  process.exit(2);
}

const ours = (...args) => JSON.parse(execFileSync(dump, args, { encoding: "utf8", maxBuffer: 64 << 20 }));
const failures = [];
let compared = 0;
const compare = (what, reference, mine) => {
  compared++;
  const a = JSON.stringify(reference);
  const b = JSON.stringify(mine);
  if (a !== b) failures.push(`${what}\n    reference: ${a}\n    ours:      ${b}`);
};

const ftlFiles = (folder) =>
  readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith(".ftl"))
    .map((name) => join(folder, name))
    .sort();

const localesFolder = join(root, "assets", "locales");
const fixturesFolder = join(root, "engine", "fluent", "tests", "fixtures");

// 1. Syntax: ids in order, Junk, error count.
const parser = new FluentParser({ withSpans: false });
const syntaxFiles = [...ftlFiles(localesFolder), ...ftlFiles(fixturesFolder)];
const ourSyntax = ours("syntax", ...syntaxFiles);
for (const file of syntaxFiles) {
  const resource = parser.parse(readFileSync(file, "utf8"));
  const entries = [];
  let errors = 0;
  for (const entry of resource.body) {
    if (entry.type === "Message" || entry.type === "Term") {
      const kind = entry.type === "Message" ? "message " : "term -";
      entries.push(kind + entry.id.name);
      for (const attribute of entry.attributes) entries.push(`${kind}${entry.id.name}.${attribute.id.name}`);
    } else if (entry.type === "Junk") {
      entries.push("junk");
      errors += entry.annotations.length;
    }
  }
  compare(`syntax of ${relative(root, file)}`, { entries, errors }, ourSyntax[file]);
}

// 2. Formatting: every message and attribute with each argument set.
const argumentSets = [
  { username: "Ana", cost: 25, time: "2.5", points: 3, level: 2, seconds: 5, count: 2, team: "A",
    state: "InProgress", ip: "127.0.0.1", port: 27015, action: "Learn", value: 1234.5, name: "Fireball" },
  { username: "", cost: 1, time: "0.1", points: 1, level: 1, seconds: 1, count: 1, team: "B",
    state: "Finished", ip: "10.0.0.1", port: 1, action: "Upgrade", value: 1, name: "Mend" },
  { username: "Élodie «QA»", cost: 0, time: "12.3", points: 0, level: 1000000, seconds: 1500, count: 0,
    team: "C", state: "Deploying", ip: "::1", port: 65535, action: "x", value: -0.0005, name: "" },
];
const scratch = mkdtempSync(join(tmpdir(), "fluent-reference-"));
const argsFile = join(scratch, "arguments.json");
writeFileSync(argsFile, JSON.stringify(argumentSets));

function checkFormatting(what, locale, isolating, files) {
  const bundle = new FluentBundle(locale, { useIsolating: isolating });
  const ids = [];
  for (const file of files) {
    const text = readFileSync(file, "utf8");
    bundle.addResource(new FluentResource(text));
    for (const entry of parser.parse(text).body) {
      if (entry.type === "Message") ids.push(entry);
    }
  }
  const reference = {};
  const format = (pattern) =>
    argumentSets.map((args) => bundle.formatPattern(pattern, args, []));
  for (const entry of ids) {
    const message = bundle.getMessage(entry.id.name);
    if (!message || entry.id.name in reference) continue;
    if (message.value) reference[entry.id.name] = format(message.value);
    for (const [name, pattern] of Object.entries(message.attributes)) reference[`${entry.id.name}.${name}`] = format(pattern);
  }
  const mine = ours("format", locale, isolating ? "1" : "0", argsFile, ...files);
  const sorted = (object) => Object.fromEntries(Object.entries(object).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  const a = sorted(reference);
  const b = sorted(mine);
  for (const key of new Set([...Object.keys(a), ...Object.keys(b)])) {
    compare(`${what} (${locale}${isolating ? ", isolating" : ""}): ${key}`, a[key], b[key]);
  }
}

const bundles = ours("bundles", localesFolder);
if (bundles.length === 0) failures.push(`no bundle descriptions below ${relative(root, localesFolder)}`);
for (const { locale, resources } of bundles) checkFormatting("bundle", locale, false, resources);
for (const locale of ["en-US", "es-ES", "es-AR"]) {
  for (const isolating of [false, true]) {
    checkFormatting("formatting fixture", locale, isolating, [join(fixturesFolder, "formatting.ftl")]);
  }
}

// 3. Negotiation with the filtering strategy and es-AR as the default, as the game asks for it.
const available = ["en-US", "es-ES", "es-AR"];
const requests = ["en-US", "en-us", "en", "en-GB", "en-Latn-US", "es", "es-ES", "es-es", "es-AR", "es-MX", "es-419",
  "es-Latn", "es-ES-valencia", "fr", "fr-FR", "english", "de-DE", "pt-BR", "zh-Hans-CN"];
const ourChains = ours("negotiate", "es-AR", available.join(","), ...requests);
for (const request of requests) {
  const reference = negotiateLanguages([request], available, { strategy: "filtering", defaultLocale: "es-AR" });
  compare(`negotiation for ${request}`, reference, ourChains[request]);
}

for (const failure of failures) console.log(`MISMATCH ${failure}`);
console.log(`fluent reference: ${compared - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
