#include "lan/etat_fichier_wifi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "commun/json_texte.h"
#include "commun/nom_fichier.h"
#include "lan/snapshot_wifi.h"
#include "platform/dossiers.h"

namespace kestro {

namespace fs = std::filesystem;

std::optional<fs::path> chemin_etat_wifi(const ConfigurationWifi& configuration,
                                         const std::string& identifiant_paquet) {
  const fs::path base =
      configuration.dossier_donnees ? fs::path(*configuration.dossier_donnees) : plateforme::dossier_donnees_locales();
  if (base.empty()) return std::nullopt;
  return base / "KESTRO" / assainir_nom_fichier(identifiant_paquet, "com.kestro.app") / "wifi_state.json";
}

bool session_non_expiree(const Json& session, std::uint64_t maintenant) {
  if (vrai_json(session, "revoquee")) return false;
  const auto expire = entier_json(session, "expire_le_ms");
  return expire && *expire > maintenant;
}

Json contenu_etat_wifi(const EtatPartageWifi& etat) {
  // The queue of mutations not yet pulled is kept too, so that a restart loses none of them.
  return Json{{"applied_op_uuids", etat.applied_op_uuids},
              {"mutations", etat.mutations},
              {"revision", etat.revision},
              {"sessions", etat.sessions}};
}

namespace {

// Creates the folders the user alone may enter; an existing folder is left as it is.
void creer_dossier_prive(const fs::path& dossier) {
  std::error_code erreur;
  if (dossier.empty() || fs::is_directory(dossier, erreur)) return;
  // A relative path ends with an empty parent, a root with itself.
  if (dossier.parent_path() != dossier) creer_dossier_prive(dossier.parent_path());
  ::mkdir(dossier.c_str(), 0700);
}

bool ecrire_tout(int fd, const std::string& texte) {
  std::size_t ecrit = 0;
  while (ecrit < texte.size()) {
    const ssize_t n = ::write(fd, texte.data() + ecrit, texte.size() - ecrit);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    ecrit += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void sauver_etat_wifi(const WifiRuntime& runtime, const EtatPartageWifi& etat) {
  // Until the file has been read back, writing would replace what it holds with an empty state.
  if (!etat.etat_fichier_recharge) return;
  const auto chemin = chemin_etat_wifi(runtime.configuration, etat.identifiant_paquet);
  if (!chemin) return;
  const fs::path dossier = chemin->parent_path();
  creer_dossier_prive(dossier);
  ::chmod(dossier.c_str(), 0700);

  const std::string texte = json_compact(contenu_etat_wifi(etat));
  // Whole or not at all: a temporary file beside it, then a rename over the old one.
  std::string modele = (dossier / ".wifi_state.json.XXXXXX").string();
  const int fd = ::mkstemp(modele.data());
  if (fd < 0) return;
  const bool ecrit = ecrire_tout(fd, texte) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ecrit || ::rename(modele.c_str(), chemin->c_str()) != 0) ::unlink(modele.c_str());
}

void recharger_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat) {
  etat.etat_fichier_recharge = true;
  const auto chemin = chemin_etat_wifi(runtime.configuration, etat.identifiant_paquet);
  if (!chemin) return;
  std::ifstream fichier(*chemin, std::ios::binary);
  if (!fichier) return;
  const std::string texte((std::istreambuf_iterator<char>(fichier)), std::istreambuf_iterator<char>());
  if (fichier.bad()) return;
  const Json contenu = json_lire(texte);  // invalid UTF-8 or JSON: discarded
  if (contenu.is_discarded() || !contenu.is_object()) return;

  const std::uint64_t maintenant = etat.maintenant();
  if (auto it = contenu.find("sessions"); it != contenu.end() && it->is_array()) {
    Json sessions = Json::array();
    for (const Json& s : *it) {
      if (session_non_expiree(s, maintenant)) sessions.push_back(s);
    }
    etat.sessions = std::move(sessions);
  }
  if (auto it = contenu.find("applied_op_uuids"); it != contenu.end() && it->is_array()) {
    std::vector<std::string> ids;
    for (const Json& id : *it) {
      if (id.is_string()) ids.push_back(id.get<std::string>());
    }
    etat.applied_op_uuids = std::move(ids);
  }
  if (const auto revision = entier_json(contenu, "revision")) {
    etat.revision = std::max(etat.revision, std::min(*revision, ENTIER_SUR_JS_MAX));
  }
  if (auto it = contenu.find("mutations"); it != contenu.end() && it->is_array()) {
    std::set<std::string> en_file;
    for (const Json& m : etat.mutations) en_file.insert(texte_json(m, "op_uuid"));
    for (const Json& m : *it) {
      if (!m.is_object() || en_file.count(texte_json(m, "op_uuid"))) continue;
      etat.mutations.push_back(m);
      // The snapshot already taken in does not carry it yet.
      poser_mutation(etat.tables, m);
    }
  }
}

}  // namespace kestro
