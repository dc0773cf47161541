$ The include opens a scope and ends without closing it; closing it here
$ does not mend that.
*INCLUDE
parts/open_scope.k
~end_scope
*END
