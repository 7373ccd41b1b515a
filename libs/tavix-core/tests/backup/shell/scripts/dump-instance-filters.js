const opts = {"threads":4,"consistent":true,"showProgress":true,"checksum":true,"compression":"zstd","bytesPerChunk":"64M","triggers":true,"users":false,"routines":true,"events":true,"excludeSchemas":["scratch"],"includeTables":["`shop`.`orders`","`odd`.`t`"],"excludeTables":["`shop`.`audit.log`"]};
try {
  util.dumpInstance("/backups/shop \\ \"q\".partial", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
