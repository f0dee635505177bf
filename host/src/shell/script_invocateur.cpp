/*
 * Builds the JavaScript source injected into each page. The origin and token are pinned as
 * constants. The script then defines a frozen, non-writable, non-configurable invoke function on
 * window. Each call posts the command as JSON text carrying the token, and its Promise is settled
 * from the host's reply envelope.
 */
#include "shell/script_invocateur.h"

#include "commun/json_texte.h"

namespace kestro {

// json_compact quotes and escapes both values, so a quote or backslash inside them cannot end the
// literal early. At run time the script returns without defining anything in a subframe, on
// another origin, or when the kestro message handler is absent.
std::string script_invocateur(const std::string& origine, const std::string& jeton) {
  // JSON string literals are valid JavaScript string literals.
  return "(() => {\n"
         "  const ORIGINE = " + json_compact(origine) + ";\n"
         "  const JETON = " + json_compact(jeton) + ";\n"
         R"JS(  if (window.top !== window || location.protocol + '//' + location.host !== ORIGINE) return;
  const gestionnaires = window.webkit && window.webkit.messageHandlers;
  const canal = gestionnaires && gestionnaires.kestro;
  if (!canal) return;
  // Taken now, before any page script could replace them.
  const poster = canal.postMessage.bind(canal);
  const versTexte = JSON.stringify;
  const lire = JSON.parse;
  const invoke = (commande, args) => new Promise((resoudre, rejeter) => {
    let message;
    try {
      message = versTexte({ jeton: JETON, commande: String(commande), args: args === undefined ? {} : args });
    } catch (e) {
      rejeter('Arguments illisibles pour la commande « ' + String(commande) + ' ».');
      return;
    }
    // The host's reply comes back as the text of the message's rejection: an envelope
    // {"ok":true,"valeur":…} or {"ok":false,"erreur":…}; any other text is the engine's own failure.
    const traiter = (texte) => {
      let reponse = null;
      try { reponse = lire(texte); } catch (e) { reponse = null; }
      if (reponse && reponse.ok === true) resoudre(typeof reponse.valeur === 'string' ? reponse.valeur : null);
      else if (reponse && typeof reponse.erreur === 'string') rejeter(reponse.erreur);
      else rejeter(String(texte));
    };
    poster(message).then(traiter, (e) => traiter(e && typeof e.message === 'string' ? e.message : String(e)));
  });
  const fige = (objet) => Object.freeze(objet);
  const definir = (nom, valeur) =>
    Object.defineProperty(window, nom, { value: valeur, writable: false, configurable: false, enumerable: false });
  definir('__KESTRO__', fige({ core: fige({ invoke }) }));
  definir('__KESTRO_INTERNALS__', fige({ invoke }));
})();
)JS";
}

}  // namespace kestro
