const opts = {"threads":4,"consistent":true,"skipConsistencyChecks":true,"showProgress":true,"checksum":true,"compression":"gzip;level=6","chunking":false,"maxRate":"20M","ddlOnly":true,"triggers":false,"routines":true,"events":true};
try {
  util.dumpSchemas(["shop","my \"db\""], "/backups/shop \\ \"q\".partial", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
