// Parses a DBML file with @dbml/core and prints its tables and references as JSON.
const { Parser } = require('@dbml/core');
const fs = require('fs');

const db = new Parser().parse(fs.readFileSync(process.argv[2], 'utf8'), 'dbmlv2');
const out = { tables: [], refs: [] };
for (const schema of db.schemas) {
  for (const t of schema.tables) {
    out.tables.push({
      name: t.name,
      fields: t.fields.map((f) => ({
        name: f.name,
        type: f.type.type_name,
        pk: !!f.pk,
        unique: !!f.unique,
        not_null: !!f.not_null,
        increment: !!f.increment,
      })),
    });
  }
  for (const r of schema.refs) {
    out.refs.push({
      name: r.name || '',
      on_delete: r.onDelete || '',
      on_update: r.onUpdate || '',
      endpoints: r.endpoints.map((e) => ({ table: e.tableName, fields: e.fieldNames, relation: e.relation })),
    });
  }
}
process.stdout.write(JSON.stringify(out));
