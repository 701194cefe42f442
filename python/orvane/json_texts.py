# The runner's JSON texts as Python dicts: a frame's extra data and a camera's settings document. The
# texts themselves come from the runner through the facade, unchanged.
from __future__ import annotations

import json
from typing import Any, Dict, Optional


def extra_data_dict(extra_data: Optional[str]) -> Dict[str, Any]:
    """Returns a frame's extra-data text parsed into a dict; an empty or null text gives {}.

    Raises ValueError (json.JSONDecodeError) for a text that is not JSON, and ValueError for JSON
    that is not an object.
    """
    if extra_data is None or not extra_data.strip():
        return {}
    value = json.loads(extra_data)
    if not isinstance(value, dict):
        raise ValueError(f"the frame's extra data is not a JSON object: {extra_data!r}")
    return value


def settings_document(text: str) -> Optional[Dict[str, Any]]:
    """Returns the settings text of getCameraSetting parsed into a dict, or None for a null document.

    Raises ValueError for a text that is neither a JSON object nor null.
    """
    value = json.loads(text)
    if value is not None and not isinstance(value, dict):
        raise ValueError(f"the camera settings are not a JSON object: {text!r}")
    return value
