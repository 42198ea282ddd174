# Doxygen input filter: the man page writer turns a plain double quote in the text into a
# single one, but the messages of the interface are exact texts in double quotes. Quotes
# in documentation text are escaped (\"), which every output writes as a double quote;
# code examples (@code ... @endcode) and the declarations stay as they are.
/@code/ { code = 1 }
/@endcode/ { code = 0; print; next }
!code {
    start = index($0, "/**<")
    if (start > 0) {
        head = substr($0, 1, start + 3)
        tail = substr($0, start + 4)
        gsub(/"/, "\\\"", tail)
        $0 = head tail
    } else if ($0 ~ /^[ \t]*(\/\*\*|\*)/) {
        gsub(/"/, "\\\"")
    }
}
{ print }
