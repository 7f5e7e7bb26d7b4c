// What the personal tab and its feedback form send besides the counts:
//   uploadFile   fileType "imghead", fileName ("head.png" or "head.jpg"),
//                fileStr (the picture, Base64): a picture that decodes
//                becomes the account's avatar, kept in the data folder
//                (/uploads/avatars/<id>.png or .jpg); data.headportrait
//                is its address, new with each upload, and the account's
//                "headportrait" from then on; anything else is refused
//                and the avatar stays.
//   userFeedback type, content, mobile, email, custId: kept as it came
//                (settings "feedback/<n>"); empty content is refused; a
//                repeat of a "clientRequestId" already kept is answered
//                as the first time and kept once (repeated_posts.h).
#include <cairo.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/repeated_posts.h"

namespace bookstore {
namespace {

// Far above what a halved phone picture needs.
constexpr size_t kMaxPictureBytes = size_t{4} << 20;
constexpr size_t kMaxFeedbackBytes = 8192;
constexpr size_t kMaxContactBytes = 256;
constexpr const char* kFeedbackPrefix = "feedback/";

struct Reader {
  std::string_view bytes;
  size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<Reader*>(closure);
  if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

bool pngDecodes(std::string_view bytes) {
  Reader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  const bool decoded = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                       cairo_image_surface_get_width(surface) > 0 && cairo_image_surface_get_height(surface) > 0;
  cairo_surface_destroy(surface);
  return decoded;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Decodes every line, so a file cut short or damaged is caught too.
bool jpegDecodes(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  error.manager.emit_message = [](j_common_ptr common, int level) {
    // A warning (corrupt data the library would paper over) is a failure here.
    if (level < 0) std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // From the library's own pool: a failure jumps past any destructor, and
  // jpeg_destroy_decompress frees the pool.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

Reply uploadFile(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  if (call.paramOr("fileType") != "imghead") return badParameter("fileType");
  const std::string name = call.paramOr("fileName");
  const bool png = name == "head.png";
  if (!png && name != "head.jpg") return badParameter("fileName");
  const std::string text = call.paramOr("fileStr");
  if (text.empty() || text.size() > kMaxPictureBytes / 3 * 4 + 4) return badParameter("fileStr");
  const auto bytes = base64Decode(text);
  if (!bytes || bytes->empty()) return badParameter("fileStr");
  if (!(png ? pngDecodes(*bytes) : jpegDecodes(*bytes))) return error(kBadParameter, "图片无法识别");
  const std::string relative = "avatars/" + call.account->userPubId() + (png ? ".png" : ".jpg");
  const std::filesystem::path path = std::filesystem::path(store.uploadsRoot()) / relative;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // Written beside and moved in, so a reader never sees half a picture.
  const std::string partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) return error(kInternal, "保存失败");
  }
  std::filesystem::rename(partial, path, ignored);
  if (ignored) return error(kInternal, "保存失败");
  // Each upload gets an address of its own (the file's place stays): a
  // client or cache holding the last picture's address never shows it for
  // the new one.
  const std::string address =
      store.url("/uploads/" + relative + "?v=" + std::to_string(int64_t(nowSeconds() * 1000)));
  store.database().setHeadportrait(call.account->id, address);
  return ok({{"headportrait", address}});
}

Reply userFeedback(Bookstore& store, const Call& call) {
  const std::string content = call.paramOr("content");
  if (content.empty()) return badParameter("content");
  if (content.size() > kMaxFeedbackBytes) return badParameter("content");
  for (const char* field : {"mobile", "email", "custId"}) {
    if (call.paramOr(field).size() > kMaxContactBytes) return badParameter(field);
  }
  const json kept{{"type", call.paramOr("type")},       {"content", content},
                  {"mobile", call.paramOr("mobile")},   {"email", call.paramOr("email")},
                  {"custId", call.paramOr("custId")},   {"time", nowSeconds()},
                  {"account", call.account ? call.account->id : 0}};
  const size_t next = store.database().settingNames(kFeedbackPrefix).size() + 1;
  char key[32];
  std::snprintf(key, sizeof key, "%s%08zu", kFeedbackPrefix, next);
  store.database().setSetting(key, kept.dump());
  return ok();
}

}  // namespace

std::vector<json> feedbackReceived(Bookstore& store) {
  std::vector<json> out;
  for (const std::string& name : store.database().settingNames(kFeedbackPrefix)) {
    out.push_back(json::parse(store.database().setting(name).value_or("{}"), nullptr, false));
  }
  return out;
}

void registerPersonalCenterActions(Bookstore& store) {
  store.addAction("uploadFile", uploadFile);
  store.addAction("userFeedback", [posts = std::make_shared<RepeatedPosts>()](Bookstore& store, const Call& call) {
    return posts->once("userFeedback", store, call, userFeedback);
  });
}

}  // namespace bookstore
