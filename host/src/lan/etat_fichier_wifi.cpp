#include "lan/etat_fichier_wifi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "commun/json_texte.h"
#include "commun/nom_fichier.h"
#include "lan/prise_wifi.h"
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

void ecrire_contenu_etat_wifi(EtatPartageWifi& etat, std::string& sortie) {
  // Members in key order, written from the state as it stands: nothing is copied first. The queue
  // of mutations the owner has not yet applied is kept too, so that a restart loses none of them; the text of each
  // is the one kept since it was queued (the same bytes as serialising the whole queue).
  if (etat.textes_mutations.size() != etat.mutations.size()) {
    etat.textes_mutations.clear();
    for (const Json& m : etat.mutations) etat.textes_mutations.push_back(json_compact(m));
  }
  sortie.clear();
  sortie += "{\"applied_op_uuids\":[";
  for (std::size_t i = 0; i < etat.applied_op_uuids.size(); ++i) {
    if (i > 0) sortie += ',';
    json_compact_ajouter(etat.applied_op_uuids[i], sortie);
  }
  sortie += "],\"mutations\":[";
  bool premiere = true;
  for (const std::string& texte : etat.textes_mutations) {
    if (!premiere) sortie += ',';
    premiere = false;
    sortie += texte;
  }
  sortie += "],\"revision\":";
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

namespace {

// Under the lock: the state serialised into its save buffer, and the path to write it to; nothing
// when there is nothing to write (no file kept, not read back yet, or the file holds these bytes).
std::optional<fs::path> preparer_ecriture(const WifiRuntime& runtime, EtatPartageWifi& etat) {
  // Until the file has been read back, writing would replace what it holds with an empty state.
  if (!etat.etat_fichier_recharge) return std::nullopt;
  const auto chemin = chemin_etat_wifi(runtime.configuration, etat.identifiant_paquet);
  if (!chemin) return std::nullopt;
  ecrire_contenu_etat_wifi(etat, etat.tampon_sauvegarde);
  // Nothing changed since the last write (a sign-out without a session, say): no write, no sync.
  if (etat.tampon_sauvegarde == etat.fichier_etat_connu && identite_fichier(*chemin) == etat.identite_fichier_connu) {
    return std::nullopt;
  }
  return chemin;
}

// What a write of the file came to: the written file's identity, or the system's word on the
// step that failed.
struct EcritureEtat {
  std::optional<std::string> identite;
  std::string erreur;
};

EcritureEtat echec_ecriture(int numero) { return {std::nullopt, texte_erreur_systeme(numero)}; }

// Without the lock: the text as the whole file, through a synced temporary file renamed over it,
// then the folder synced so that the rename itself survives a power cut.
EcritureEtat ecrire_fichier_etat(const fs::path& chemin, const std::string& texte) {
  const fs::path dossier = chemin.parent_path();
  plateforme::creer_dossiers_prives(dossier);
  // The program's own folders (KESTRO and the package's) are the user's alone, also when an older
  // build made them under a permissive umask.
  ::chmod(dossier.parent_path().c_str(), 0700);
  ::chmod(dossier.c_str(), 0700);
  std::string modele = (dossier / (std::string(PREFIXE_TEMPORAIRE) + "XXXXXX")).string();
  const int fd = ::mkstemp(modele.data());
  if (fd < 0) return echec_ecriture(errno);
  ::fchmod(fd, plateforme::MODE_FICHIER_PRIVE);
  int faute = 0;
  if (!ecrire_tout(fd, texte) || ::fsync(fd) != 0) faute = errno;
  if (::close(fd) != 0 && faute == 0) faute = errno;
  if (faute == 0 && ::rename(modele.c_str(), chemin.c_str()) != 0) faute = errno;
  if (faute != 0) {
    ::unlink(modele.c_str());
    return echec_ecriture(faute);
  }
  const int fd_dossier = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dossier < 0) return echec_ecriture(errno);
  if (::fsync(fd_dossier) != 0) faute = errno;
  ::close(fd_dossier);
  if (faute != 0) return echec_ecriture(faute);
  return {identite_fichier(chemin), {}};
}

void noter_fichier_ecrit(EtatPartageWifi& etat, const fs::path& chemin, EcritureEtat ecriture) {
  if (ecriture.identite) {
    etat.fichier_etat_connu.swap(etat.tampon_sauvegarde);
    etat.identite_fichier_connu = std::move(*ecriture.identite);
    etat.erreur_fichier_etat.clear();
  } else {
    // What the file holds is not known now: the next save writes whatever it holds.
    etat.fichier_etat_connu.clear();
    etat.identite_fichier_connu.clear();
    etat.erreur_fichier_etat = "Le fichier d'état du partage Wi-Fi « " + plateforme::chemin_en_texte(chemin) +
                               " » ne peut pas être écrit (" + ecriture.erreur +
                               ") : les connexions des collaborateurs ne seront pas gardées après un redémarrage, "
                               "et leurs modifications attendent sur leurs téléphones.";
  }
}

// One save of everything changed so far (caller holds the lock, no save running): serialised
// under the lock, written and synced without it. A failure takes every unsaved collaborator
// change out of the state again.
void executer_sauvegarde(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou) {
  EtatPartageWifi& etat = runtime.etat_partage;
  const std::uint64_t couverte = etat.modification;
  etat.sauvegarde_en_cours = true;
  bool reussie = true;
  fs::path chemin_tente;
  try {
    if (const auto chemin = preparer_ecriture(runtime, etat)) {
      chemin_tente = *chemin;
      // The buffer is the running save's alone: no other save starts before this one ends.
      verrou.unlock();
      EcritureEtat ecriture = ecrire_fichier_etat(*chemin, etat.tampon_sauvegarde);
      verrou.lock();
      reussie = ecriture.identite.has_value();
      noter_fichier_ecrit(etat, *chemin, std::move(ecriture));
    }
  } catch (const std::exception& e) {
    if (!verrou.owns_lock()) verrou.lock();
    reussie = false;
    noter_fichier_ecrit(etat, chemin_tente, {std::nullopt, e.what()});
  }
  etat.sauvegarde_en_cours = false;
  if (reussie) {
    etat.sauvegarde_ecrite = std::max(etat.sauvegarde_ecrite, couverte);
    const auto sauvees = std::find_if(etat.annulations.begin(), etat.annulations.end(),
                                      [&](const AnnulationMutation& a) { return a.numero > couverte; });
    etat.annulations.erase(etat.annulations.begin(), sauvees);
  } else {
    ++etat.sauvegardes_echouees;
    annuler_mutations_non_sauvees(etat);
    etat.sauvegarde_annulee = etat.modification;
  }
  runtime.sauvegarde_terminee.notify_all();
}

// Waits until `fini` holds, running a save whenever none runs (caller holds the lock).
template <typename Condition>
void attendre_que(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou, Condition fini) {
  while (!fini()) {
    if (!runtime.etat_partage.sauvegarde_en_cours) executer_sauvegarde(runtime, verrou);
    else runtime.sauvegarde_terminee.wait(verrou);
  }
}

}  // namespace

bool sauver_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat) {
  const auto chemin = preparer_ecriture(runtime, etat);
  if (!chemin) return true;
  EcritureEtat ecriture = ecrire_fichier_etat(*chemin, etat.tampon_sauvegarde);
  const bool reussie = ecriture.identite.has_value();
  noter_fichier_ecrit(etat, *chemin, std::move(ecriture));
  return reussie;
}

std::uint64_t noter_modification(EtatPartageWifi& etat) { return ++etat.modification; }

bool attendre_sauvegarde_wifi(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou, std::uint64_t numero) {
  EtatPartageWifi& etat = runtime.etat_partage;
  bool reussie = false;
  attendre_que(runtime, verrou, [&] {
    // A change taken out again stays so, whatever a later save covers.
    if (const auto annule = etat.numeros_annules.find(numero); annule != etat.numeros_annules.end()) {
      etat.numeros_annules.erase(annule);
      reussie = false;
      return true;
    }
    if (etat.sauvegarde_ecrite >= numero) {
      reussie = true;
      return true;
    }
    // A change of sessions that a failed save did not write (it stays in memory).
    if (etat.sauvegarde_annulee >= numero) {
      reussie = false;
      return true;
    }
    return false;
  });
  return reussie;
}

bool sauvegarder_etat_wifi(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou) {
  return attendre_sauvegarde_wifi(runtime, verrou, noter_modification(runtime.etat_partage));
}

void regler_changements_non_sauves(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou) {
  EtatPartageWifi& etat = runtime.etat_partage;
  ++etat.barrieres;
  attendre_que(runtime, verrou, [&] { return etat.annulations.empty(); });
  --etat.barrieres;
  runtime.sauvegarde_terminee.notify_all();
}

void attendre_fin_barrieres(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou) {
  runtime.sauvegarde_terminee.wait(verrou, [&] { return runtime.etat_partage.barrieres == 0; });
}

bool attendre_changements_sauves(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou) {
  EtatPartageWifi& etat = runtime.etat_partage;
  if (etat.annulations.empty()) return true;
  const std::uint64_t dernier = etat.annulations.back().numero;
  const std::uint64_t echecs = etat.sauvegardes_echouees;
  attendre_que(runtime, verrou, [&] { return etat.annulations.empty() || etat.annulations.front().numero > dernier; });
  return etat.sauvegardes_echouees == echecs;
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
  // Every record the server ever took in is readable inside the file's envelope.
  const Json contenu = json_lire(texte, PROFONDEUR_JSON_MAX + PROFONDEUR_ENVELOPPE_FICHE);  // invalid: discarded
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
    const std::size_t avant = etat.mutations.size();
    // Those the owner's snapshot already names applied were saved before it came.
    const std::size_t confirmees = mutations_confirmees_en_tete(*it, etat.tirees_confirmees);
    for (std::size_t i = confirmees; i < it->size(); ++i) {
      const Json& m = (*it)[i];
      if (!m.is_object() || en_file.count(texte_json(m, "op_uuid"))) continue;
      mettre_mutation_en_file(etat, m);
    }
    // The snapshot already taken in does not carry them yet.
    poser_mutations(etat.tables, etat.mutations, avant);
    etat.index_tables.clear();
  }
}

}  // namespace kestro
