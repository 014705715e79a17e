/*
 * Compresses a block of bytes in full up front and feeds the result to libzip through a callback
 * source. make_deflated_source fills a DeflatedData and registers serve with it as state; libzip
 * then sends serve commands to open, stat, read, close and free that state. Ownership moves from
 * the unique_ptr to the source once the source exists, and from then on ZIP_SOURCE_FREE deletes
 * the state.
 */
#include "export/deflated_source.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace tavro::exporting {

namespace {

// Speed over size: text deflates well at any level, and the export holds the
// user interface while it runs.
constexpr int kCompressionLevel = 1;

struct DeflatedData {
  std::string compressed;
  // Length before compression; the compressed length is the string's own size.
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  time_t mtime = 0;
  zip_uint64_t offset = 0;
  zip_error_t error;

  DeflatedData() { zip_error_init(&error); }
  ~DeflatedData() { zip_error_fini(&error); }
};

zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* deflated = static_cast<DeflatedData*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // Opening rewinds, so the same data can be read through more than once.
      deflated->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // The offset never passes the end, so this cannot wrap. With 10 bytes left and a length of
      // 4, successive reads return 4, 4, 2 and then 0, which tells libzip the data has ended.
      const zip_uint64_t left = deflated->compressed.size() - deflated->offset;
      const zip_uint64_t count = std::min(left, length);
      std::memcpy(data, deflated->compressed.data() + deflated->offset, count);
      deflated->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &deflated->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      // Method, size and checksum tell libzip that the bytes are compressed already.
      stat->size = deflated->size;
      stat->comp_size = deflated->compressed.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->crc = deflated->crc;
      stat->mtime = deflated->mtime;
      // libzip ignores a field whose bit is missing here, so a newly filled field needs its flag
      // too.
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&deflated->error, data, length);
    case ZIP_SOURCE_FREE:
      delete deflated;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list ends at -1. Seeking is not in it, so libzip treats the source as a forward
      // stream.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&deflated->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

Result<zip_source_t*> make_deflated_source(zip_t* archive, std::string_view data) {
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) return make_error("cannot allocate the compressor");

  auto deflated = std::make_unique<DeflatedData>();
  // The bound is the worst case for this input length, so the output fits; the string is cut to
  // the real length afterwards.
  deflated->compressed.resize(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  const std::size_t written =
      libdeflate_deflate_compress(compressor.get(), data.data(), data.size(),
                                  deflated->compressed.data(), deflated->compressed.size());
  if (written == 0) return make_error("compression failed");
  deflated->compressed.resize(written);
  deflated->size = data.size();
  // ZIP stores the checksum of the uncompressed bytes, so it is taken from the input.
  deflated->crc = libdeflate_crc32(0, data.data(), data.size());
  deflated->mtime = std::time(nullptr);

  zip_source_t* source = zip_source_function(archive, serve, deflated.get());
  // On this path the unique_ptr still owns the state and frees it.
  if (source == nullptr) return make_error(zip_strerror(archive));
  deflated.release();  // freed by the source's ZIP_SOURCE_FREE
  return source;
}

}  // namespace tavro::exporting
