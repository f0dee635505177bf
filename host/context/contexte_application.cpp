#include "contexte_application.h"

#include <regex>

namespace kestro {

std::string politique_securite_contenu() {
  const std::string editeur = KESTRO_HOTE_EDITEUR;
  // The window reaches the host through a script message handler, not through an origin of its
  // own, so the IPC sources are not needed; the page host is the application's scheme.
  return std::string("default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:") +
         "; img-src 'self' data: blob:" + "; font-src 'self' data:" +
         "; connect-src 'self' https://www." + editeur + " https://" + editeur + " " + kOrigineApplication +
         " http://127.0.0.1:* http://localhost:*" + "; script-src 'self'" + "; object-src 'none'" +
         "; base-uri 'self'";
}

ContexteApplication creer_contexte_application(std::optional<std::string> url_developpement) {
  ContexteApplication contexte;
  contexte.politique_securite = politique_securite_contenu();
  contexte.url_developpement = std::move(url_developpement);
  return contexte;
}

bool url_developpement_acceptable(const std::string& url) {
  static const std::regex motif(R"(^http://(localhost|127\.0\.0\.1)(:[0-9]{1,5})?(/.*)?$)");
  return std::regex_match(url, motif);
}

}  // namespace kestro
