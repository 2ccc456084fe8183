// Names the first installed npm package whose "engines" field does not accept the Node.js that
// runs this file, with what it needs ("" when every package accepts it). Written for old Node.js
// releases too: it must run on the very ones it turns away.
"use strict";
var fs = require("fs");
var path = require("path");

function parts(version) {
  var numbers = String(version).replace(/^v/, "").split(/[.+-]/).slice(0, 3).map(Number);
  while (numbers.length < 3) numbers.push(0);
  return numbers.map(function (n) { return isNaN(n) ? 0 : n; });
}

function compare(a, b) {
  for (var i = 0; i < 3; ++i) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// One comparator of a range: ">=20", ">18.0.0", "<21", "^18.17", "18". Only what makes a release
// too old or too new is judged: "=", a caret, a tilde or a bare version are taken as the lower
// bound they set. "*", "x" and an empty comparator accept every release.
function accepts(comparator, running) {
  var match = /^(>=|<=|>|<|=|\^|~)?\s*v?([0-9][0-9.x*]*)?$/.exec(comparator.trim());
  if (match === null || match[2] === undefined) return true;
  var order = compare(running, parts(match[2].replace(/[x*]/g, "0")));
  switch (match[1]) {
    case "<": return order < 0;
    case "<=": return order <= 0;
    case ">": return order > 0;
    default: return order >= 0;
  }
}

function rangeAccepts(range, running) {
  return range.split("||").some(function (alternative) {
    return alternative.trim().split(/\s+/).every(function (comparator) { return accepts(comparator, running); });
  });
}

var modules = process.argv[2];
var running = parts(process.versions.node);
var refusal = "";
fs.readdirSync(modules).some(function (name) {
  var manifest = path.join(modules, name, "package.json");
  if (name.charAt(0) === "." || !fs.existsSync(manifest)) return false;
  var pkg = JSON.parse(fs.readFileSync(manifest, "utf8"));
  var range = pkg.engines && pkg.engines.node;
  if (typeof range !== "string" || rangeAccepts(range, running)) return false;
  refusal = pkg.name + " " + pkg.version + " needs Node.js " + range + ", and node is " + process.versions.node;
  return true;
});
process.stdout.write(refusal);
