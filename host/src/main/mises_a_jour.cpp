/*
 * Checks update addresses against fixed prefixes on the maker's host and fetches the manifest with
 * the system curl, packing curl's run into a JSON {status, body, error}. It also downloads an
 * installer into a private updates folder, requires at least 1024 bytes starting with "MZ" and a
 * matching SHA-256, and then opens it with the default application. Both curl calls add the
 * https-only arguments. Once curl has run, every failed check deletes the downloaded file.
 */
#include "main/mises_a_jour.h"

#include <sys/stat.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "commun/empreinte_sha256.h"
#include "commun/json_texte.h"
#include "commun/nom_fichier.h"
#include "commun/texte_utf8.h"
#include "platform/dossiers.h"
#include "platform/ouvreur.h"

namespace kestro {
namespace fs = std::filesystem;

namespace {

// When the text is shorter than the prefix, the compared substring is shorter, so the result is
// false; for example, "ab" against "abc" gives false.
bool commence_par(const std::string& texte, const std::string& prefixe) {
  return texte.compare(0, prefixe.size(), prefixe) == 0;
}

// Every request is refused a plain-http redirect, and curl does not expand braces in the address.
const std::vector<std::string> kArgumentsHttpsSeulement = {"--proto", "=https", "--proto-redir", "=https",
                                                            "--globoff"};

// A status read as curl prints it: optional "+", digits only, at most 65535; else 0.
int lire_statut(const std::string& texte) {
  std::string_view v = texte;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // At most five digits keeps the loop far from int overflow. For example, "+200" gives 200, while
  // "200x", "" and "99999" each give 0.
  if (v.empty() || v.size() > 5) return 0;
  int valeur = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    valeur = valeur * 10 + (c - '0');
  }
  return valeur <= 65535 ? valeur : 0;
}

void supprimer_sans_erreur(const fs::path& chemin) {
  // Errors such as a missing file are ignored, so this can be called whatever state the path is
  // in.
  std::error_code ignore;
  fs::remove(chemin, ignore);
}

}  // namespace

bool url_manifeste_autorisee(const std::string& url) {
  const std::string hotes[] = {std::string("https://www.") + KESTRO_HOTE_EDITEUR, std::string("https://") + KESTRO_HOTE_EDITEUR};
  const char* chemins[] = {"/wp-json/kestro/v2/update/manifest", "/index.php?rest_route=/kestro/v2/update/manifest"};
  for (const auto& hote : hotes) {
    for (const char* chemin : chemins) {
      if (commence_par(url, hote + chemin)) return true;
    }
  }
  return false;
}

bool url_telechargement_autorisee(const std::string& url) {
  // The trailing "/" keeps a longer host name that only begins with the same text from passing.
  return commence_par(url, std::string("https://www.") + KESTRO_HOTE_EDITEUR + "/") ||
         commence_par(url, std::string("https://") + KESTRO_HOTE_EDITEUR + "/");
}

std::string reponse_http_native(const plateforme::ResultatProcessus& execution) {
  nlohmann::json reponse = {{"status", 0}, {"body", ""}, {"error", ""}};
  // Three outcomes: curl did not start, curl exited non-zero (its trimmed error output is used),
  // or success. On success, the status is whatever follows the last newline, written there by -w;
  // for example, "{…}\n200" gives body "{…}" and status 200. With no newline, everything is the
  // body and the status stays 0.
  if (!execution.demarre) {
    reponse["error"] = "curl.exe: " + execution.erreur_systeme;
  } else if (execution.code_sortie != 0) {
    reponse["error"] = rogner_blancs(utf8_avec_remplacement(execution.erreurs));
  } else {
    const std::string sortie = utf8_avec_remplacement(execution.sortie);
    const std::size_t saut = sortie.rfind('\n');
    if (saut == std::string::npos) {
      reponse["body"] = rogner_blancs(sortie);
    } else {
      reponse["body"] = rogner_blancs(std::string_view(sortie).substr(0, saut));
      reponse["status"] = lire_statut(rogner_blancs(std::string_view(sortie).substr(saut + 1)));
    }
  }
  return json_compact(reponse);
}

std::string requete_manifeste_curl(const std::string& url) {
  // The run is limited to 12 seconds; -w adds "\n" and the status code after the body so that
  // reponse_http_native can split them.
  std::vector<std::string> arguments = {"curl",         "--silent",       "--show-error", "--location",
                                        "--max-time",   "12",             "--user-agent", kAgentUtilisateurMaj,
                                        "-H",           "Accept: application/json",       "-w",
                                        "\n%{http_code}"};
  arguments.insert(arguments.end(), kArgumentsHttpsSeulement.begin(), kArgumentsHttpsSeulement.end());
  arguments.push_back(url);
  return reponse_http_native(plateforme::executer_et_capturer(arguments));
}

std::optional<std::string> normaliser_empreinte(std::string_view attendu) {
  std::string e = rogner_blancs(attendu);
  for (char& c : e) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Only the length is checked here. For example, " ABC…" with 64 characters after trimming
  // becomes lower case and is accepted.
  if (e.size() != 64) return std::nullopt;
  return e;
}

std::string nom_fichier_installeur(std::string_view nom_fichier) {
  std::string nom = assainir_nom_fichier(nom_fichier, "kestro-update-setup.exe");
  std::string minuscules = nom;
  for (char& c : minuscules) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The comparison ignores ASCII case, so "Setup.EXE" is kept as it is and "setup" becomes
  // "setup.exe".
  if (!minuscules.ends_with(".exe")) nom += ".exe";
  return nom;
}

std::string message_echec_installeur(const std::string& erreur_systeme) {
  return "Ouverture de l'installeur impossible : " + erreur_systeme;
}

ResultatCommande telecharger_verifier_lancer_installeur(const std::string& url, const std::string& nom_fichier,
                                                        const std::string& empreinte_attendue) {
  const fs::path dossier = plateforme::dossier_donnees_locales() / "KESTRO" / "updates";
  // errno is cleared first so that only a value set by creer_dossiers_prives is reported; if it
  // stays 0, ENOTDIR's text is used.
  errno = 0;
  if (!plateforme::creer_dossiers_prives(dossier)) {
    return ResultatCommande::echec("Dossier updates inaccessible : " + std::string(std::strerror(errno ? errno : ENOTDIR)));
  }
  const fs::path chemin = dossier / nom_fichier_installeur(nom_fichier);
  // Any earlier file at this path is removed first, so what is read later can only come from this
  // run.
  supprimer_sans_erreur(chemin);
  const std::string chemin_texte = plateforme::chemin_en_texte(chemin);

  // curl gets the path's own bytes: a text with U+FFFD in it would name another, missing folder.
  std::vector<std::string> arguments = {"curl",         "--fail", "--silent",   "--show-error",
                                        "--location",   "--max-time", "180",    "--user-agent",
                                        kAgentUtilisateurMaj, "-o",   chemin.string()};
  arguments.insert(arguments.end(), kArgumentsHttpsSeulement.begin(), kArgumentsHttpsSeulement.end());
  arguments.push_back(url);
  // --fail turns an HTTP error status into a non-zero exit; the run is limited to 180 seconds.
  const auto execution = plateforme::executer_et_attendre(arguments);
  // When curl never started, nothing was written, so nothing is removed.
  if (!execution.demarre) return ResultatCommande::echec("Téléchargement impossible : " + execution.erreur_systeme);
  if (execution.code_sortie != 0) {
    supprimer_sans_erreur(chemin);
    return ResultatCommande::echec("Téléchargement interrompu. Appuyez sur Réessayer.");
  }

  // curl writes under the umask; the installer is the user's alone like every file of the host.
  ::chmod(chemin.c_str(), plateforme::MODE_FICHIER_PRIVE);
  std::ifstream entree(chemin, std::ios::binary);
  if (!entree) return ResultatCommande::echec("Lecture du fichier impossible : " + std::string(std::strerror(errno)));
  // The whole file is read into memory because both the header check and the hash need it.
  std::string contenu((std::istreambuf_iterator<char>(entree)), std::istreambuf_iterator<char>());
  if (entree.bad()) return ResultatCommande::echec("Lecture du fichier impossible : " + std::string(std::strerror(errno)));
  entree.close();

  // The size test comes first, so indexing bytes 0 and 1 stays in range.
  if (contenu.size() < 1024 || contenu[0] != 'M' || contenu[1] != 'Z') {
    supprimer_sans_erreur(chemin);
    return ResultatCommande::echec("Installeur invalide supprimé automatiquement. Vos données sont intactes.");
  }
  const std::string empreinte = empreinte_sha256_hex(contenu);
  // Compared over every byte, without stopping at the first difference.
  const bool conforme = empreinte.size() == empreinte_attendue.size() &&
                        CRYPTO_memcmp(empreinte.data(), empreinte_attendue.data(), empreinte.size()) == 0;
  if (!conforme) {
    supprimer_sans_erreur(chemin);
    return ResultatCommande::echec(
        "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.");
  }
  // When opening fails, the verified file is left in place and only the error is reported.
  if (std::string e = plateforme::ouvrir_avec_application_par_defaut(chemin.string()); !e.empty()) {
    return ResultatCommande::echec(message_echec_installeur(e));
  }
  // The reply carries the path as text (chemin_texte) and the computed hash.
  nlohmann::json resultat = {
      {"ok", true},
      {"path", chemin_texte},
      {"sha256", empreinte},
      {"message", "Installeur Windows vérifié (SHA-256 conforme) et lancé. Vos données sont intégralement conservées."}};
  return ResultatCommande::valeur(json_compact(resultat));
}

}  // namespace kestro
