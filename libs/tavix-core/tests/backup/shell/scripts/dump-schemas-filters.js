const opts = {"threads":4,"consistent":true,"showProgress":true,"checksum":true,"compression":"zstd","bytesPerChunk":"64M","triggers":true,"routines":true,"events":true,"includeTables":["`shop`.`orders`","`odd`.`t`"],"excludeTables":["`shop`.`audit.log`"]};
try {
  util.dumpSchemas(["shop"], "/backups/shop \\ \"q\".partial", opts);
  println("TAVIX_RESULT_OK");
} catch (e) {
  println("TAVIX_ERROR " + (e.message || String(e)));
  throw e;
}
