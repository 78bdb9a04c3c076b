% SPDX-License-Identifier: MIT
% Bad input raises an error with an identifier, its message naming the function
% and the argument; accepted types are converted to double as double() does.
% Run by run_tests.m.

%!function assert_error (identifier, pattern, operation, varargin)
%!  try
%!    operation (varargin{:});
%!  catch failure
%!    assert (failure.identifier, identifier);
%!    assert (! isempty (regexp (failure.message, pattern, "once")), ...
%!            "message \"%s\" does not match \"%s\"", failure.message, pattern);
%!    return;
%!  end
%!  error ("no error from %s", func2str (operation));
%!endfunction

%!test  # every kind of argument that is not a real full numeric or logical array
%! kinds = {1i, "complex"; single(2i), "complex"; sparse(1), "sparse"; sparse(true), "sparse"; ...
%!          {1}, "a cell array"; struct("a", 1), "a struct"; "abc", "a char array"; ...
%!          @sin, "not a numeric array"};
%! for i = 1:rows (kinds)
%!   assert_error ("tavrix:argumentType", ["^Black: argument 3 \\(sigma\\) is " kinds{i, 2}], ...
%!                 @Black, 100, 100, kinds{i, 1}, 1, 1);
%!   assert_error ("tavrix:argumentType", ["^tav_rix: argument 3 \\(N\\) is " kinds{i, 2}], ...
%!                 @tav_rix, 0.1, 0, kinds{i, 1});
%! end
%! assert_error ("tavrix:argumentType", "^ImpliedBlackVolatility: argument 1 \\(price\\)", ...
%!               @ImpliedBlackVolatility, [1, 2i], 100, 100, 1, 1);

%!test  # wrong argument counts, with the function's own call in the message
%! assert_error ("tavrix:argumentCount", "^Black: called with 4 arguments; Black\\(F, K, sigma, T, q\\) takes 5", ...
%!               @Black, 1, 1, 1, 1);
%! assert_error ("tavrix:argumentCount", "^NormalisedBlack: called with 4 arguments", @NormalisedBlack, 1, 1, 1, 1);
%! assert_error ("tavrix:argumentCount", "^DblEpsilon: called with 1 argument;", @DblEpsilon, 1);
%! assert_error ("tavrix:argumentCount", "^Black: called with 0 arguments", @Black);

%!test  # sizes that do not expand: both arguments and both sizes named
%! assert_error ("tavrix:sizeMismatch", "^Black: the sizes of F \\(2x3\\) and K \\(3x2\\) differ in dimension 1", ...
%!               @Black, ones (2, 3), ones (3, 2), 0.2, 1, 1);
%! assert_error ("tavrix:sizeMismatch", "of K \\(1x3\\) and T \\(1x4\\) differ in dimension 2", ...
%!               @Black, 100, [90, 100, 110], 0.2, [1, 2, 3, 4], 1);
%! assert_error ("tavrix:sizeMismatch", "of F \\(0x3\\) and K \\(2x3\\) differ in dimension 1", ...
%!               @Black, zeros (0, 3), ones (2, 3), 0.2, 1, 1);
%! assert_error ("tavrix:sizeMismatch", "of F \\(2x1x3\\) and sigma \\(1x1x2\\) differ in dimension 3", ...
%!               @Black, ones (2, 1, 3), 1, ones (1, 1, 2), 1, 1);

%!test  # the gateway called directly with no operation or an unknown one
%! assert_error ("tavrix:argumentType", "first argument must be the name of an operation", @tavrix_mex);
%! assert_error ("tavrix:argumentType", "first argument must be the name of an operation", @tavrix_mex, 1, 2);
%! assert_error ("tavrix:unknownOperation", "Nothing is not an operation", @tavrix_mex, "Nothing", 1);

%!test  # single, integer and logical arrays are converted to double as double() does
%! K = [80, 90, 100, 110, 120];
%! expected = Black (100, K, 0.25, 1, 1);
%! for class_name = {"single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"}
%!   converted = Black (100, cast (K, class_name{1}), 0.25, 1, 1);
%!   assert (class (converted), "double");
%!   assert (num2hex (converted), num2hex (expected));
%! end
%! assert (num2hex (Black (100, 90, single (0.1), 1, 1)), num2hex (Black (100, 90, double (single (0.1)), 1, 1)));
%! assert (num2hex (Black (100, 90, 0.2, 1, [true, false])), num2hex (Black (100, 90, 0.2, 1, [1, 0])));
%! large = intmax ("int64") - 1;  % rounds to 2^63 in double, as double() rounds it
%! assert (num2hex (Black (large, 1, 0.2, 1, 1)), num2hex (Black (double (large), 1, 0.2, 1, 1)));

%!test  # tav_rix's N: truncated toward zero, saturated, NaN as 0
%! steps = @(N) tav_rix (0.1, 0.5, N);
%! assert (num2hex (steps (2.9)), num2hex (steps (2)));
%! assert (num2hex (steps (-0.9)), num2hex (steps (0)));
%! assert (num2hex (steps (NaN)), num2hex (steps (0)));
%! assert (num2hex (steps (1e10)), num2hex (steps (64)));
%! assert (num2hex (steps (-Inf)), num2hex (steps (0)));
%! assert (num2hex (steps (int8 (3))), num2hex (steps (3)));
