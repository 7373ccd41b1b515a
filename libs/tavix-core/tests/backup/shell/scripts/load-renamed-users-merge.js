const opts = {"threads":4,"showProgress":true,"progressFile":"/data/restore-progress/ab12.json","resetProgress":false,"deferTableIndexes":"all","analyzeTables":"on","skipBinlog":true,"ignoreVersion":false,"ignoreExistingObjects":true,"loadUsers":true,"excludeUsers":["root","mysql.sys","mysql.session","mysql.infoschema"],"handleGrantErrors":"ignore","loadDdl":true,"loadData":true,"dryRun":false,"checksum":true,"schema":"shop_copy"};
try {
  util.loadDump("/backups/shop \"1\"", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
