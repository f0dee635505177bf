/*
 * Carries out the page's local commands: saving a base64 file in a private folder under the
 * documents folder, opening an allowed link, and reading the machine-derived identifier. The
 * folder and file names both pass through assainir_nom_fichier before joining the path, so neither
 * carries a slash or "..". A save is written to a sibling temporary file and then renamed over the
 * target. Only then may the file be handed to the desktop opener, and only for a PDF, CSV or JSON
 * name. Each command answers through ResultatCommande.
 */
#include "main/services_locaux.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "commun/base64.h"
#include "commun/nom_fichier.h"
#include "platform/dossiers.h"
#include "platform/identifiant_machine.h"
#include "platform/ouvreur.h"

namespace kestro {
namespace fs = std::filesystem;

namespace {

// `fin` must be given in lower case: only the text's ASCII capitals are folded, so "R.PDF" matches
// ".pdf" but ".PDF" as `fin` matches nothing.
bool finit_par_sans_casse(const std::string& texte, std::string_view fin) {
  if (texte.size() < fin.size()) return false;
  for (std::size_t i = 0; i < fin.size(); ++i) {
    char c = texte[texte.size() - fin.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != fin[i]) return false;
  }
  return true;
}

// Only documents the application itself produces are opened after saving: a name chosen by the
// page must never make the desktop run a program or a script.
bool ouvrable_apres_enregistrement(const std::string& nom) {
  return finit_par_sans_casse(nom, ".pdf") || finit_par_sans_casse(nom, ".csv") || finit_par_sans_casse(nom, ".json");
}

// Writes the whole content beside the target then renames it over, so an interrupted save never
// leaves a half-written file in place of the previous one. Answers the system's error text.
std::string ecrire_fichier_entier(const fs::path& cible, const std::string& octets) {
  std::random_device alea;
  fs::path provisoire = cible;
  // The random suffix keeps concurrent saves of one name from sharing a temporary file.
  provisoire += ".kestro-" + std::to_string(alea()) + ".tmp";
  // O_EXCL makes open fail on an existing name instead of writing into it.
  int fd = ::open(provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, plateforme::MODE_FICHIER_PRIVE);
  if (fd < 0) return std::strerror(errno);
  ::fchmod(fd, plateforme::MODE_FICHIER_PRIVE);
  std::size_t ecrit = 0;
  while (ecrit < octets.size()) {
    ssize_t n = ::write(fd, octets.data() + ecrit, octets.size() - ecrit);
    if (n < 0) {
      // An interrupted write is retried; a short write just advances `ecrit` for the next round.
      if (errno == EINTR) continue;
      std::string erreur = std::strerror(errno);
      ::close(fd);
      ::unlink(provisoire.c_str());
      return erreur;
    }
    ecrit += static_cast<std::size_t>(n);
  }
  // fsync first, so the data reach the disk before the rename makes them the target. errno then
  // comes from whichever call failed.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string erreur = std::strerror(errno);
    ::unlink(provisoire.c_str());
    return erreur;
  }
  // The temporary file sits in the target's folder, so rename replaces any previous file in one
  // step.
  if (::rename(provisoire.c_str(), cible.c_str()) != 0) {
    std::string erreur = std::strerror(errno);
    ::unlink(provisoire.c_str());
    return erreur;
  }
  // An empty text means success.
  return {};
}

}  // namespace

ResultatCommande enregistrer_fichier_local(const std::string& dossier_app, const std::string& nom_fichier,
                                           const std::string& contenu_base64, bool ouvrir_apres) {
  const std::string dossier = assainir_nom_fichier(dossier_app, "KESTRO");
  const std::string nom = assainir_nom_fichier(nom_fichier, "document-kestro.pdf");
  auto octets = decoder_base64(contenu_base64);
  if (!octets) return ResultatCommande::echec("Caractère base64 invalide");

  const fs::path repertoire = plateforme::dossier_base_documents() / dossier;
  // Cleared so that a failure which sets no error code is reported as ENOTDIR rather than as a
  // stale code.
  errno = 0;
  if (!plateforme::creer_dossiers_prives(repertoire)) {
    return ResultatCommande::echec("Création dossier impossible : " + std::string(std::strerror(errno ? errno : ENOTDIR)));
  }
  const fs::path chemin = repertoire / nom;
  if (std::string e = ecrire_fichier_entier(chemin, *octets); !e.empty()) {
    return ResultatCommande::echec("Écriture fichier impossible : " + e);
  }
  const std::string chemin_texte = plateforme::chemin_en_texte(chemin);
  // The check uses the sanitized name, the one actually written.
  if (ouvrir_apres && ouvrable_apres_enregistrement(nom)) {
    // A failure to open is not reported: the file is saved, which is what was asked.
    plateforme::ouvrir_avec_application_par_defaut(chemin.string());
  }
  return ResultatCommande::valeur(chemin_texte);
}

// Byte-for-byte, case-sensitive prefix match. The trailing slash stops a longer host name that
// merely begins with an allowed one from matching.
bool lien_externe_autorise(const std::string& url) {
  const std::string prefixes[] = {
      std::string("https://") + KESTRO_HOTE_WHATSAPP + "/",
      std::string("https://www.") + KESTRO_HOTE_EDITEUR + "/",
  };
  for (const auto& p : prefixes) {
    if (url.compare(0, p.size(), p) == 0) return true;
  }
  return false;
}

ResultatCommande ouvrir_url_externe(const std::string& url) {
  if (!lien_externe_autorise(url)) {
    return ResultatCommande::echec("Seule l'ouverture volontaire de WhatsApp est autorisée.");
  }
  if (std::string erreur = plateforme::ouvrir_avec_application_par_defaut(url); !erreur.empty()) {
    return ResultatCommande::echec("Ouverture externe impossible : " + erreur);
  }
  return ResultatCommande::rien();
}

// Never an error: without a machine id the fixed fallback text is the value.
ResultatCommande lire_source_appareil() {
  auto id = plateforme::identifiant_machine();
  return ResultatCommande::valeur(id ? *id : kSourceAppareilRepli);
}

}  // namespace kestro
