const opts = {"threads":4,"showProgress":true,"progressFile":"/data/restore-progress/ab12.json","resetProgress":true,"deferTableIndexes":"off","analyzeTables":"off","skipBinlog":false,"ignoreVersion":true,"ignoreExistingObjects":false,"loadUsers":false,"loadDdl":true,"loadData":false,"dryRun":true,"includeSchemas":["shop","crm"]};
try {
  util.loadDump("/backups/shop \"1\"", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
