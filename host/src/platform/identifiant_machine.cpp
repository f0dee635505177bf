#include "platform/identifiant_machine.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdio>
#include <fstream>

namespace kestro::plateforme {
namespace {

// Fixed application key: the same machine gives the same identifier from one version to the next.
constexpr const char* kCleApplication = "com.kestro.ombreval";

}  // namespace

std::optional<std::string> identifiant_machine(const std::filesystem::path& fichier) {
  std::ifstream entree(fichier);
  std::string ligne;
  if (!entree || !std::getline(entree, ligne)) return std::nullopt;
  // A machine id is 32 hexadecimal digits; anything else (empty, "uninitialized") is no id.
  std::string id;
  for (char c : ligne) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
  }
  if (id.size() != 32) return std::nullopt;

  unsigned char empreinte[EVP_MAX_MD_SIZE];
  unsigned int longueur = 0;
  HMAC(EVP_sha256(), id.data(), static_cast<int>(id.size()), reinterpret_cast<const unsigned char*>(kCleApplication),
       std::char_traits<char>::length(kCleApplication), empreinte, &longueur);
  char guid[37];
  std::snprintf(guid, sizeof guid, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                empreinte[0], empreinte[1], empreinte[2], empreinte[3], empreinte[4], empreinte[5], empreinte[6],
                empreinte[7], empreinte[8], empreinte[9], empreinte[10], empreinte[11], empreinte[12], empreinte[13],
                empreinte[14], empreinte[15]);
  return std::string(guid);
}

}  // namespace kestro::plateforme
