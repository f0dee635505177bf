// The dot that follows the updates entry while the update reminder is due, in the menus and on
// the settings screen.
export function PastilleMiseAJour({ visible }: { visible: boolean }) {
  if (!visible) return null;
  return (
    <span class="kestro-maj-dot" title="Pensez à vérifier les mises à jour si vous le souhaitez" aria-hidden="true" />
  );
}
