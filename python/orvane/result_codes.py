# The runner's result codes by name, and the exception the raising mode and the frame iterator raise for
# a negative one. The codes are the runner's; ResultCode is the runner library's own table, bound by the
# extension from the client layer, so it names every code the grab tool and orvanesrc name.
from __future__ import annotations

from typing import Optional, Union

from ._orvane import OrvaneError, ResultCode

__all__ = ["ResultCode", "ResultCodeError", "result_code_of"]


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
