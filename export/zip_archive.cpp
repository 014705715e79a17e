/*
 * Builds a ZIP archive in a libzip memory buffer and hands back its bytes. The order matters: the
 * buffer is opened as an archive, an extra reference is taken, entries are added, and closing
 * writes the archive into the buffer, which is then read out.
 */
#include "export/zip_archive.hpp"

#include <zip.h>

#include <memory>

#include "export/deflated_source.hpp"

namespace tavro::exporting {

namespace {

struct ZipErrorGuard {
  zip_error_t error;
  ZipErrorGuard() { zip_error_init(&error); }
  ~ZipErrorGuard() { zip_error_fini(&error); }
  std::string text() { return zip_error_strerror(&error); }
};

// Drops one reference; the source itself goes away with the last one.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

Status add_entries(zip_t* archive, const std::vector<ZipEntry>& entries) {
  for (const ZipEntry& entry : entries) {
    zip_source_t* data = TRY(make_deflated_source(archive, entry.data));
    // The name is copied to a string because a view need not end in a zero byte. On success the
    // archive owns the source; on failure it is still ours to free.
    const zip_int64_t index =
        zip_file_add(archive, std::string(entry.name).c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      return make_error(zip_strerror(archive));
    }
  }
  return Ok{};
}

Result<std::string> read_source(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size has to be known, since the result is allocated before the one read that fills it.
  if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    return make_error(zip_error_strerror(zip_source_error(source)));
  }
  if (zip_source_open(source) != 0) return make_error(zip_error_strerror(zip_source_error(source)));
  std::string bytes(stat.size, '\0');
  const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  // A short read counts as an error, so a truncated archive is not returned.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    return make_error(zip_error_strerror(zip_source_error(source)));
  }
  return bytes;
}

}  // namespace

Result<std::string> build_zip_archive(const std::vector<ZipEntry>& entries) {
  ZipErrorGuard error;
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
  if (!buffer) return make_error(error.text());
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error);
  if (archive == nullptr) return make_error(error.text());
  // The archive takes a reference when it opens; this one keeps the written
  // bytes alive after it closes.
  zip_source_keep(buffer.get());

  if (Status added = add_entries(archive, entries); !added) {
    // Discarding releases the archive and the entries added so far without writing anything.
    zip_discard(archive);
    return make_error(added.error());
  }
  if (zip_close(archive) != 0) {
    // A failed close leaves the archive open. Its message is copied first, as it belongs to the
    // archive being discarded.
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    return make_error(std::move(text));
  }
  return read_source(buffer.get());
}

}  // namespace tavro::exporting
