import { useEffect, useRef } from "react";

/**
 * A flag that is true while the component is shown: replies that arrive after the
 * page or card is gone must not set its state.
 */
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
