const opts = {"threads":4,"showProgress":true,"progressFile":"/data/restore-progress/ab12.json","resetProgress":false,"deferTableIndexes":"fulltext","analyzeTables":"off","skipBinlog":true,"ignoreVersion":false,"ignoreExistingObjects":false,"loadUsers":false,"loadDdl":true,"loadData":true,"dryRun":false,"checksum":true};
try {
  util.loadDump("/backups/shop \"1\"", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
