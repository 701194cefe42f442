# The runner's result codes by name, and the exception the raising mode and the frame iterator raise for
# a negative one. The codes are the runner's; the names are those of the camera runner's table.
from __future__ import annotations

import enum
from typing import Optional, Union

from ._orvane import OrvaneError


class ResultCode(enum.IntEnum):
    """The result codes of the camera runner; another runner library may return other numbers."""

    Ok = 0
    NotConnected = -1
    UnknownCamera = -2
    BadParameter = -3
    Busy = -4
    WrongMode = -5
    NotGrabbing = -6
    FromCallback = -7
    ImageFile = -8
    InjectedFault = -9


def result_code_of(code: int) -> Union[ResultCode, int]:
    """Returns `code` as a ResultCode when it is one, else the plain int."""
    try:
        return ResultCode(code)
    except ValueError:
        return int(code)


class ResultCodeError(OrvaneError):
    """Raised for an operation whose result code is negative, when the facade was asked to raise.

    `operation` names the operation, `code` is the result (a ResultCode when it is one of the table's,
    else an int), `code_name` its name, and `camera_id` the camera the operation was given, if any.
    """

    def __init__(self, operation: str, code: int, camera_id: Optional[str] = None) -> None:
        self.operation = operation
        self.code = result_code_of(code)
        self.camera_id = camera_id
        target = "" if camera_id is None else repr(camera_id)
        super().__init__(f"{operation}({target}) returned {self.code_name} ({int(code)})")

    @property
    def code_name(self) -> str:
        """The result code's name, or "unknown result code" for a number outside the table."""
        return self.code.name if isinstance(self.code, ResultCode) else "unknown result code"

    def __reduce__(self):
        return type(self), (self.operation, int(self.code), self.camera_id)
