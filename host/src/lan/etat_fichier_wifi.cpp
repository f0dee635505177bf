#include "lan/etat_fichier_wifi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

void ecrire_contenu_etat_wifi(const EtatPartageWifi& etat, std::string& sortie) {
  // Members in key order, written from the state as it stands: nothing is copied first. The queue
  // of mutations not yet pulled is kept too, so that a restart loses none of them.
  sortie.clear();
  sortie += "{\"applied_op_uuids\":[";
  for (std::size_t i = 0; i < etat.applied_op_uuids.size(); ++i) {
    if (i > 0) sortie += ',';
    json_compact_ajouter(etat.applied_op_uuids[i], sortie);
  }
  sortie += "],\"mutations\":";
  json_compact_ajouter(etat.mutations, sortie);
  sortie += ",\"revision\":";
  sortie += std::to_string(etat.revision);
  sortie += ",\"sessions\":";
  json_compact_ajouter(etat.sessions, sortie);
  sortie += '}';
}

namespace {

// Name of a save's temporary file, before the random part that mkstemp adds.
constexpr std::string_view PREFIXE_TEMPORAIRE = ".wifi_state.json.";
// A save takes milliseconds: a temporary file this old was left by a save that a crash cut short
// (a younger one may belong to a second copy of the program saving at this very moment).
constexpr auto AGE_TEMPORAIRE_ABANDONNE = std::chrono::minutes(1);

void retirer_temporaires_abandonnes(const fs::path& dossier) {
  std::error_code erreur;
  fs::directory_iterator it(dossier, erreur);
  if (erreur) return;
  const auto limite = fs::file_time_type::clock::now() - AGE_TEMPORAIRE_ABANDONNE;
  for (const fs::directory_entry& entree : it) {
    const std::string nom = entree.path().filename().string();
    if (nom.rfind(PREFIXE_TEMPORAIRE, 0) != 0 || !entree.is_regular_file(erreur)) continue;
    const auto date = entree.last_write_time(erreur);
    if (!erreur && date < limite) fs::remove(entree.path(), erreur);
  }
}

// Which file the path names now; empty when there is none. A file removed, replaced or written
// by someone else since the last save reads differently.
std::string identite_fichier(const fs::path& chemin) {
  struct stat s {};
  if (::stat(chemin.c_str(), &s) != 0) return {};
  return chemin.string() + "|" + std::to_string(s.st_dev) + "|" + std::to_string(s.st_ino) + "|" +
         std::to_string(s.st_size) + "|" + std::to_string(s.st_ctim.tv_sec) + "." + std::to_string(s.st_ctim.tv_nsec);
}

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

void sauver_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat) {
  // Until the file has been read back, writing would replace what it holds with an empty state.
  if (!etat.etat_fichier_recharge) return;
  const auto chemin = chemin_etat_wifi(runtime.configuration, etat.identifiant_paquet);
  if (!chemin) return;
  ecrire_contenu_etat_wifi(etat, etat.tampon_sauvegarde);
  // Nothing changed since the last write (a sign-out without a session, say): no write, no sync.
  if (etat.tampon_sauvegarde == etat.fichier_etat_connu && identite_fichier(*chemin) == etat.identite_fichier_connu) {
    return;
  }

  const fs::path dossier = chemin->parent_path();
  creer_dossier_prive(dossier);
  ::chmod(dossier.c_str(), 0700);
  // Whole or not at all: a temporary file beside it, then a rename over the old one.
  std::string modele = (dossier / (std::string(PREFIXE_TEMPORAIRE) + "XXXXXX")).string();
  const int fd = ::mkstemp(modele.data());
  if (fd < 0) return;
  const bool ecrit = ecrire_tout(fd, etat.tampon_sauvegarde) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ecrit || ::rename(modele.c_str(), chemin->c_str()) != 0) {
    ::unlink(modele.c_str());
    return;
  }
  etat.fichier_etat_connu.swap(etat.tampon_sauvegarde);
  etat.identite_fichier_connu = identite_fichier(*chemin);
}

void recharger_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat) {
  etat.etat_fichier_recharge = true;
  const auto chemin = chemin_etat_wifi(runtime.configuration, etat.identifiant_paquet);
  if (!chemin) return;
  retirer_temporaires_abandonnes(chemin->parent_path());
  std::ifstream fichier(*chemin, std::ios::binary);
  if (!fichier) return;
  const std::string texte((std::istreambuf_iterator<char>(fichier)), std::istreambuf_iterator<char>());
  if (fichier.bad()) return;
  const Json contenu = json_lire(texte);  // invalid UTF-8 or JSON: discarded
  if (contenu.is_discarded() || !contenu.is_object()) return;
  etat.fichier_etat_connu = texte;
  etat.identite_fichier_connu = identite_fichier(*chemin);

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
