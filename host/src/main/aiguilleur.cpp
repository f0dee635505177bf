/*
 * Dispatches one named command with its JSON argument object to the host's handlers and answers
 * through the response channel. Each branch first reads every argument through LecteurArguments,
 * which keeps only the first error, and then checks that error before doing any work. Quick
 * commands run inline through sans_exception; the manifest fetch, the installer download and the
 * discovery go to the task pool through sur_le_pool; the relayed request goes to the relay's own
 * submission. An unknown name returns false without answering, and repondre_commande turns that
 * into the failure built by message_commande_inconnue.
 */
#include "main/aiguilleur.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "lan/commandes_wifi.h"
#include "lan/relais_wifi.h"
#include "main/mises_a_jour.h"
#include "main/services_locaux.h"

namespace kestro {

// Wording used by repondre_commande for any name the dispatcher did not recognise.
std::string message_commande_inconnue(const std::string& nom) {
  return "Commande « " + nom + " » introuvable.";
}

namespace {

// Takes the arguments out in order; the first failure is kept and stops the command.
class LecteurArguments {
 public:
  // Only references are kept, so a reader must not outlive the argument object or the command
  // name; in aiguiller_commande both outlive it.
  LecteurArguments(const nlohmann::json& arguments, const std::string& commande)
      : arguments_(arguments), commande_(commande) {}

  // A missing key yields an empty text and records a "missing" error. A non-text value yields an
  // empty text and records an "invalid" error. After any earlier error, membre returns null, so
  // the first message is never overwritten.
  std::string texte(const char* cle) {
    const nlohmann::json* v = membre(cle);
    if (!v) return {};
    if (!v->is_string()) return refuser(cle, "un texte est attendu"), std::string();
    return v->get<std::string>();
  }

  // A text that the command's earlier form did not carry: missing, an empty text.
  std::string texte_facultatif(const char* cle) {
    // The presence check comes before texte because membre would record an absent key as an error.
    // A key that is present but not a text is still refused.
    if (erreur_ || !arguments_.is_object() || !arguments_.contains(cle)) return {};
    return texte(cle);
  }

  // Follows the same pattern as texte: a missing or non-boolean value gives false and records the
  // first error.
  bool booleen(const char* cle) {
    const nlohmann::json* v = membre(cle);
    if (!v) return false;
    if (!v->is_boolean()) return refuser(cle, "un booléen (true ou false) est attendu"), false;
    return v->get<bool>();
  }

  // nlohmann marks a positive literal as unsigned and a negative one as signed, so both branches
  // are needed. For example, 8080 takes the first branch, while -1, 70000 and 5.0 all reach the
  // refusal and give 0.
  std::uint16_t entier16(const char* cle) {
    const nlohmann::json* v = membre(cle);
    if (!v) return 0;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= 65535) return static_cast<std::uint16_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 65535) {
      return static_cast<std::uint16_t>(v->get<std::int64_t>());
    }
    return refuser(cle, "un entier de 0 à 65535 est attendu"), 0;
  }

  // An object whose every member is a text (request headers).
  std::vector<std::pair<std::string, std::string>> textes(const char* cle) {
    // Pairs come out in the object's iteration order, which is sorted by key for nlohmann::json's
    // default map. One non-text member, as in {"Accept":"x","n":1}, empties the whole result.
    const nlohmann::json* v = membre(cle);
    std::vector<std::pair<std::string, std::string>> paires;
    if (!v) return paires;
    if (!v->is_object()) return refuser(cle, "un objet de textes est attendu"), paires;
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!it.value().is_string()) return refuser(cle, "un objet de textes est attendu"), decltype(paires){};
      paires.emplace_back(it.key(), it.value().get<std::string>());
    }
    return paires;
  }

  // Records an error only when no earlier error exists and the handle is null, and returns the
  // handle unchanged. The lambdas below dereference it only after refuse() has found no error.
  std::shared_ptr<WifiRuntime> etat_wifi(const std::shared_ptr<WifiRuntime>& wifi) {
    if (!erreur_ && !wifi) erreur_ = "État du serveur Wi-Fi non enregistré pour la commande « " + commande_ + " ».";
    return wifi;
  }

  const std::optional<std::string>& erreur() const { return erreur_; }

 private:
  // Once an error is set, every later read returns null at once. Arguments that are not an object
  // (null, an array) make every key missing.
  const nlohmann::json* membre(const char* cle) {
    if (erreur_) return nullptr;
    if (arguments_.is_object()) {
      auto it = arguments_.find(cle);
      if (it != arguments_.end()) return &*it;
    }
    erreur_ = std::string("Argument « ") + cle + " » manquant pour la commande « " + commande_ + " ».";
    return nullptr;
  }

  // Called only after membre found the key, which means no error existed yet, so the first error
  // is still the one kept.
  void refuser(const char* cle, const char* attendu) {
    erreur_ = std::string("Argument « ") + cle + " » invalide pour la commande « " + commande_ + " » : " + attendu + ".";
  }

  const nlohmann::json& arguments_;
  const std::string& commande_;
  std::optional<std::string> erreur_;
};

// Runs a body so that nothing it throws crosses the dispatcher.
template <typename Corps>
ResultatCommande sans_exception(const std::string& prefixe, Corps&& corps) {
  // A std::exception becomes a failure with its what() text behind the prefix; for example,
  // kInterne with "x" gives "Commande interrompue : x". Anything else becomes "erreur inconnue".
  try {
    return corps();
  } catch (const std::exception& e) {
    return ResultatCommande::echec(prefixe + e.what());
  } catch (...) {
    return ResultatCommande::echec(prefixe + "erreur inconnue");
  }
}

// Hands a blocking step to the pool; its failure as a task is reported behind `prefixe`.
template <typename Etape>
void sur_le_pool(EtatHote& etat, const CanalReponse& reponse, const std::string& prefixe, Etape etape) {
  // The task captures the channel, the prefix and the step by value, because it runs after
  // aiguiller_commande has returned and its locals are gone.
  auto tache = [reponse, prefixe, etape = std::move(etape)]() mutable {
    reponse.repondre(sans_exception(prefixe, etape));
  };
  bool accepte = false;
  try {
    // A null pool counts as a refusal through the short-circuit. If the submission throws, the
    // call is answered here with what(), and the task is not answered again.
    accepte = etat.pool && etat.pool->soumettre(std::move(tache));
  } catch (const std::exception& e) {
    reponse.repondre(ResultatCommande::echec(prefixe + e.what()));
    return;
  }
  if (!accepte) reponse.repondre(ResultatCommande::echec(prefixe + "tâche annulée"));
}

}  // namespace

bool aiguiller_commande(EtatHote& etat, const std::string& nom, const nlohmann::json& arguments, CanalReponse reponse) {
  // These are static, so the relay task can name kTache on another thread after this call returns,
  // without capturing it.
  static const std::string kTache = "Tâche interrompue : ";
  static const std::string kDecouverte = "Découverte interrompue : ";
  static const std::string kInterne = "Commande interrompue : ";
  LecteurArguments args(arguments, nom);
  // Answers with the first recorded error and reports true; every caller returns as soon as it
  // gets true.
  auto refuse = [&] {
    if (!args.erreur()) return false;
    reponse.repondre(ResultatCommande::echec(*args.erreur()));
    return true;
  };
  // The body may capture locals by reference, since it runs before this function returns.
  auto synchrone = [&](auto corps) {
    if (refuse()) return;
    reponse.repondre(sans_exception(kInterne, corps));
  };

  if (nom == "lire_source_appareil") {
    synchrone([] { return lire_source_appareil(); });
  } else if (nom == "enregistrer_fichier_local") {
    auto dossier = args.texte("dossierApp");
    auto fichier = args.texte("nomFichier");
    auto contenu = args.texte("contenuBase64");
    auto ouvrir = args.booleen("ouvrirApres");
    // All four arguments are required; a missing ouvrirApres is an error, not false.
    synchrone([&] { return enregistrer_fichier_local(dossier, fichier, contenu, ouvrir); });
  } else if (nom == "ouvrir_url_externe") {
    auto url = args.texte("url");
    synchrone([&] { return ouvrir_url_externe(url); });
  } else if (nom == "verifier_manifeste_maj_http") {
    auto url = args.texte("url");
    // Argument errors are answered before the address check, so a missing url reports "missing"
    // rather than "not allowed".
    if (refuse()) return true;
    if (!url_manifeste_autorisee(url)) {
      reponse.repondre(ResultatCommande::echec("Destination manifeste non autorisée (UNI-33)."));
      return true;
    }
    // The result is always wrapped as a value; HTTP and curl failures travel inside the JSON text.
    sur_le_pool(etat, reponse, kTache, [url] { return ResultatCommande::valeur(requete_manifeste_curl(url)); });
  } else if (nom == "telecharger_et_lancer_maj_exe") {
    auto url = args.texte("url");
    auto fichier = args.texte("nomFichier");
    auto attendu = args.texte("sha256Attendu");
    if (refuse()) return true;
    if (!url_telechargement_autorisee(url)) {
      reponse.repondre(ResultatCommande::echec("Destination de téléchargement non autorisée (UNI-33)."));
      return true;
    }
    // The expected hash is checked before any download. For example, a value that still has 63
    // characters after trimming gives nothing, and the command fails here.
    auto empreinte = normaliser_empreinte(attendu);
    if (!empreinte) {
      reponse.repondre(ResultatCommande::echec("Empreinte SHA-256 attendue invalide."));
      return true;
    }
    sur_le_pool(etat, reponse, kTache, [url, fichier, e = *empreinte] {
      return telecharger_verifier_lancer_installeur(url, fichier, e);
    });
  } else if (nom == "demarrer_serveur_wifi") {
    // The handle is read first; if it is null, the later reads do nothing and refuse() reports the
    // missing state.
    auto wifi = args.etat_wifi(etat.wifi);
    auto port = args.entier16("port");
    auto snapshot = args.texte("snapshotJson");
    synchrone([&] { return demarrer_serveur_wifi(wifi, port, snapshot); });
  } else if (nom == "arreter_serveur_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    synchrone([&] {
      arreter_serveur_wifi(*wifi);  // one atomic exchange on the running flag, no lock
      return ResultatCommande::rien();
    });
  } else if (nom == "etat_serveur_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    synchrone([&] { return etat_serveur_wifi(*wifi); });
  } else if (nom == "maj_snapshot_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    auto snapshot = args.texte("snapshotJson");
    synchrone([&] { return maj_snapshot_wifi(*wifi, snapshot); });
  } else if (nom == "tirer_mutations_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    synchrone([&] { return tirer_mutations_wifi(*wifi); });
  } else if (nom == "decider_demande_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    auto demande = args.texte("demandeId");
    auto accepter = args.booleen("accepter");
    // reconnectSecret is the only optional argument: when it is absent, an empty text is passed.
    auto secret = args.texte_facultatif("reconnectSecret");
    synchrone([&] { return decider_demande_wifi(*wifi, demande, accepter, secret); });
  } else if (nom == "revoquer_session_wifi") {
    auto wifi = args.etat_wifi(etat.wifi);
    auto token = args.texte("token");
    synchrone([&] { return revoquer_session_wifi(*wifi, token); });
  } else if (nom == "decouvrir_maitre_wifi") {
    auto pkg = args.texte("pkg");
    auto code = args.texte("code");
    if (refuse()) return true;
    // The raw pointer is copied into the task; main declares the relay before the pool, so the
    // pool ends first.
    RelaisWifi* relais = etat.relais;
    sur_le_pool(etat, reponse, kDecouverte, [pkg, code, relais] {
      ResultatCommande trouve = decouvrir_maitre_wifi(pkg, code);
      // The owner found may listen past the usual ports: the relay may reach it there.
      if (relais && trouve.reussi()) relais->noter_decouverte(trouve.texte);
      return trouve;
    });
  } else if (nom == "requete_maitre_wifi") {
    // All five fields are required; delaiMs is limited to 0..65535 by entier16.
    RequeteRelaisWifi requete;
    requete.methode = args.texte("methode");
    requete.url = args.texte("url");
    requete.entetes = args.textes("entetes");
    requete.corps = args.texte("corps");
    requete.delai_ms = args.entier16("delaiMs");
    if (refuse()) return true;
    RelaisWifi* relais = etat.relais;
    if (!relais) {
      reponse.repondre(ResultatCommande::echec(kTache + "relais indisponible"));
      return true;
    }
    // The request is moved and the channel copied into the task, which runs on the relay's threads
    // and answers from there.
    const bool accepte = relais->soumettre([relais, reponse, requete = std::move(requete)] {
      reponse.repondre(sans_exception(kTache, [&] { return relais->relayer(requete); }));
    });
    // When the relay refuses the task, the task never runs, so the answer must be given here.
    if (!accepte) reponse.repondre(ResultatCommande::echec(MESSAGE_RELAIS_OCCUPE));
  } else {
    // Nothing is answered; the caller decides what an unknown name gets.
    return false;
  }
  return true;
}

void repondre_commande(EtatHote& etat, const std::string& nom, const nlohmann::json& arguments, CanalReponse reponse) {
  if (!aiguiller_commande(etat, nom, arguments, reponse)) {
    reponse.repondre(ResultatCommande::echec(message_commande_inconnue(nom)));
  }
}

}  // namespace kestro
