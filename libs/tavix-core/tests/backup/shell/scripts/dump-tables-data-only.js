const opts = {"threads":4,"consistent":false,"showProgress":true,"checksum":true,"compression":"none","bytesPerChunk":"64M","dataOnly":true,"triggers":true};
try {
  util.dumpTables("shop", ["orders","items"], "/backups/shop \\ \"q\".partial", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
