const opts = {"threads":4,"consistent":true,"showProgress":true,"checksum":true,"compression":"zstd","bytesPerChunk":"64M","triggers":true,"users":true,"routines":true,"events":true};
try {
  util.dumpInstance("/backups/shop \\ \"q\".partial", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
