// Any file contents for state.json and secrets.json: decoding never fails
// hard, and whatever was decoded is written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/json_decode.hpp"
#include "store/json_encode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  store::SessionState session;
  if (store::decodeState(text, session)) {
    store::SessionState again;
    if (!store::decodeState(store::encodeState(session), again) || !(again == session))
      std::abort();
  }
  std::map<std::string, std::string> secrets;
  if (store::decodeSecrets(text, secrets)) {
    std::map<std::string, std::string> again;
    if (!store::decodeSecrets(store::encodeSecrets(secrets), again) || again != secrets)
      std::abort();
  }
  return 0;
}
